#!/usr/bin/env bash
# Builds the tool and runs it over the project's own sample photos and movies (examples/files,
# made by tools/make-samples.sh), then over the bundled example fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh examples
cmake --preset default >/dev/null
cmake --build --preset default --target meridel_tool
./build/default/tools/meridel info examples/files
./build/default/tools/meridel examples examples
