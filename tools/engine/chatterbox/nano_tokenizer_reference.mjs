// Encodes the test strings with the npm package @huggingface/tokenizers, the reference the
// Nano engine's byte-level BPE is held to.
//
//   node nano_tokenizer_reference.mjs FOLDER   (FOLDER holds tokenizer.json,
//                                               tokenizer_config.json and strings.json; writes
//                                               reference.json)
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Tokenizer } from "@huggingface/tokenizers";

const folder = process.argv[2];
const read = (name) => JSON.parse(readFileSync(join(folder, name), "utf8"));
const tokenizer = new Tokenizer(read("tokenizer.json"), read("tokenizer_config.json"));
const encoded = read("strings.json").map((text) => ({
  text,
  ids: tokenizer.encode(text).ids.map(Number),
}));
writeFileSync(join(folder, "reference.json"), JSON.stringify({ encoded }, null, 1));
