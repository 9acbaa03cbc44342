#!/bin/sh
# The program under Node, with the same options as the native zel. Node 20's fetch would make
# the emscripten runtime try to fetch its wasm instead of reading it from disk.
exec node --no-experimental-fetch "$(dirname "$0")/zel.js" "$@"
