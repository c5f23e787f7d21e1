# make test: install what is missing, configure, build and run every test.
# make fuzz: the libFuzzer targets (clang, preset fuzz, build/fuzz), FUZZ_SECONDS each (README.md).
PRESET ?= default
FUZZ_SECONDS ?= 60

.PHONY: all bootstrap configure build test asan fuzz bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) > /dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

asan:
	@$(MAKE) test PRESET=asan

fuzz:
	@scripts/bootstrap fuzz
	@cmake --preset fuzz > /dev/null
	@cmake --build --preset fuzz --target fuzzers
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz build/fuzz

bench: build
	@for b in build/$(PRESET)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf build
