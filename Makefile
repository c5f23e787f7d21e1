# make test: install what is missing, configure, build and run every test.
# make fuzz: the libFuzzer targets (clang, preset fuzz, build/fuzz), FUZZ_SECONDS each (README.md).
# make sanitize: that clang build runs every test under the sanitizers, then each target briefly.
PRESET ?= default
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 15
FRAMES ?= 30000

.PHONY: all bootstrap configure build test demo asan sanitize fuzz fuzz-coverage bench soak clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) > /dev/null

build: configure
	@cmake --build --preset $(PRESET)

# CTEST_ARGS narrows a run, e.g. CTEST_ARGS='-R Beat'.
test: build
	@ctest --preset $(PRESET) $(CTEST_ARGS)

# The sample slideshow with the sample photos, its song and two names, to build/demo.mp4.
DEMO_DIR = build/$(PRESET)
DEMO_PHOTOS = $(addprefix $(DEMO_DIR)/sample-photos/,landscape.jpg portrait-exif6.jpg square.png wide.webp portrait-exif8.jpg small.jpg)
demo: build
	@$(DEMO_DIR)/app/kestrava render $(DEMO_DIR)/themes/slideshow.pkg $(DEMO_PHOTOS) \
	  --song $(DEMO_DIR)/sample-songs/slideshow.mp3 --name Asha --name "रवि" -y -o build/demo.mp4 > /dev/null
	@echo "The demo video is at $(CURDIR)/build/demo.mp4"

asan:
	@$(MAKE) test PRESET=asan

# One clang build for CI's second pass: the tests under address and undefined-behaviour sanitizers
# (float-to-integer overflow included), and the fuzz targets linked from the same objects, each run
# for FUZZ_SMOKE_SECONDS, its seeds and regressions first, so a target that no longer builds or a
# finding that comes back fails.
sanitize:
	@scripts/bootstrap fuzz
	@cmake --preset fuzz > /dev/null
	@cmake --build --preset fuzz
	@ctest --preset fuzz $(CTEST_ARGS)
	@FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS) scripts/fuzz build/fuzz

fuzz:
	@scripts/bootstrap fuzz
	@cmake --preset fuzz > /dev/null
	@cmake --build --preset fuzz --target fuzzers
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz build/fuzz

# Each target's line coverage, per folder, over the inputs make fuzz has found (build/fuzz/corpus)
# and its seeds: the same targets built with clang's source-based coverage in build/fuzz-coverage.
fuzz-coverage:
	@scripts/bootstrap fuzz
	@cmake --preset fuzz-coverage > /dev/null
	@cmake --build --preset fuzz-coverage --target fuzzers
	@scripts/fuzz-coverage build/fuzz-coverage build/fuzz

bench: build
	@for b in build/$(PRESET)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

# A long preview session under the sanitizers: memory growth, open files, sanitizer reports.
soak: bootstrap
	@cmake --preset asan > /dev/null
	@cmake --build --preset asan --target soak
	@build/asan/bench/soak/soak --frames $(FRAMES)

clean:
	@rm -rf build
