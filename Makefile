# make test: install what is missing, configure, build and run every test.
PRESET ?= default

.PHONY: all bootstrap configure build test asan bench clean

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

clean:
	@rm -rf build
