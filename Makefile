# The two commands a newcomer needs are `make run` and `make test`; the rest
# are steps they are built from.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
SERVER_ADDR ?= 127.0.0.1:8787
export VITE_API_BASE_URL ?= http://$(SERVER_ADDR)
export VITE_FETCH_PROXY_URL ?= http://$(SERVER_ADDR)
export VITE_ANALYTICS_URL ?= http://$(SERVER_ADDR)

.PHONY: all setup ui configure build run test package bench fuzz lint format clean

all: build

setup:
	@scripts/setup

ui: setup
	cd ui && npm run build

configure:
	@[ -f build/build.ninja ] || cmake --preset release -DVESKORA_UPDATE_BASE_URL=http://$(SERVER_ADDR)

build: ui configure
	cmake --build build -j $(JOBS)

run: build
	@scripts/run $(SERVER_ADDR)

test: build
	@scripts/test

# Both Debian packages and the signed update feed of one release, in build/packages.
package: ui configure
	@JOBS=$(JOBS) SERVER_ADDR=$(SERVER_ADDR) scripts/package

bench: build
	@scripts/bench

fuzz: setup
	@scripts/fuzz

lint: setup
	@scripts/lint

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
	@sed -i '/^[^#]/d' .clang-format-pending

clean:
	rm -rf build build-* ui/dist test-results
