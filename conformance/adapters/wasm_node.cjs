// The WebAssembly module under node as a converter for conformance/run:
//
//   node wasm_node.cjs MODULE.js INPUT
//
// loads lurvo's module built for node (web/CMakeLists.txt: lurvo_node, lurvo_node_simd), whose
// file system is the real one, converts INPUT into ./output.xml with lurvo_convert_file and, on
// failure, writes the error handle's sentence behind the program's prefix, status 1.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

async function main() {
  const [modulePath, input] = process.argv.slice(2);
  // The module's bytes given to it: emscripten's loader would fetch() a path, which node's
  // fetch does not take.
  const wasmBinary = fs.readFileSync(modulePath.replace(/\.js$/, ".wasm"));
  const lurvo = await require(path.resolve(modulePath))({ wasmBinary });
  const text = (s) => {
    const size = lurvo.lengthBytesUTF8(s) + 1;
    const at = lurvo._malloc(size);
    lurvo.stringToUTF8(s, at, size);
    return at;
  };
  const inputAt = text(input);
  const outputAt = text("output.xml");
  const error = lurvo._lurvo_error_create();
  const outcome = lurvo._lurvo_convert_file(inputAt, outputAt, error);
  if (outcome !== 0) {
    process.stderr.write(`lurvo:  ${lurvo.UTF8ToString(lurvo._lurvo_error_message(error))}\n`);
    process.exitCode = 1;
  }
  lurvo._lurvo_error_free(error);
  lurvo._free(inputAt);
  lurvo._free(outputAt);
}

main();
