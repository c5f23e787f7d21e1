"""docs/embedding.md's code blocks are taken from the examples the other tests build and run:
each block must appear, line for line, in the example file the line above it names."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
doc = (root / "docs/embedding.md").read_text()
blocks = re.findall(r"From `(docs/examples/[^`]+)`[^\n]*\n+```\w+\n(.*?)```", doc, re.S)
problems = []
for path, block in blocks:
    source = (root / path).read_text()
    if block.strip() not in source:
        problems.append("%s: the block shown is not in the file" % path)
for path in ("docs/examples/road.c", "docs/examples/Road.java", "docs/examples/road.py"):
    if path not in [p for p, _ in blocks]:
        problems.append("docs/embedding.md shows nothing from %s" % path)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("%d blocks match their examples" % len(blocks))
