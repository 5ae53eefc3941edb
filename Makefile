# Thin wrapper over CMake for the two everyday commands; the build lives in build/.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
SAMPLE ?= data/land-110m.b

.PHONY: all sample test clean

all:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds lurvo and converts the sample shoreline file to ./output.xml.
sample: all
	./$(BUILD_DIR)/lurvo $(SAMPLE)

# Builds everything and runs every test.
test: all
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD_DIR)
