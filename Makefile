# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps build build-debug run test bench install clean

all: build

deps:
	@$(SUDO) bash scripts/install-deps.sh

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREELWICK_TESTS=OFF
	cmake --build build/release -j $(JOBS)

build-debug: deps
	cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/debug -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No graphical display found (DISPLAY is not set), so the studio window cannot open here."; \
		echo "Start it under a virtual display instead:  xvfb-run -a build/release/host/Reelwick_Studio"; \
		exit 1; \
	fi
	build/release/host/Reelwick_Studio

test: build-debug
	cd build/debug && ctest --output-on-failure -j 2 --timeout 600

bench: build
	bash bench/run.sh build/release

# Installs the studio, the command-line tool, the desktop entry and the ".reelwick" file type.
install: build
	$(SUDO) cmake --install build/release
	-$(SUDO) update-mime-database /usr/local/share/mime 2>/dev/null
	-$(SUDO) update-desktop-database /usr/local/share/applications 2>/dev/null

clean:
	rm -rf build
