# make test: install what is missing, configure, build and run every test.
PRESET ?= default
FRAMES ?= 30000

.PHONY: all bootstrap configure build test asan bench soak clean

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

bench: build
	@for b in build/$(PRESET)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

# A long preview session under the sanitizers: memory growth, open files, sanitizer reports.
soak: bootstrap
	@cmake --preset asan > /dev/null
	@cmake --build --preset asan --target soak
	@build/asan/bench/soak/soak --frames $(FRAMES)

clean:
	@rm -rf build
