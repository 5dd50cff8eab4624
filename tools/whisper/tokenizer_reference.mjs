// Encodes and decodes the test strings with the npm package @huggingface/tokenizers, the
// reference our tokenizer.json reader is held to. Also decodes random runs of ids, so that cut
// characters and added tokens between bytes are compared too.
//
//   node tokenizer_reference.mjs FOLDER   (FOLDER holds tokenizer.json and strings.json; writes
//                                          reference.json)
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Tokenizer } from "@huggingface/tokenizers";

const folder = process.argv[2];
const read = (name) => JSON.parse(readFileSync(join(folder, name), "utf8"));
const tokenizer = new Tokenizer(read("tokenizer.json"), read("tokenizer_config.json"));
const strings = read("strings.json");

const encoded = strings.map((text) => {
  const ids = tokenizer.encode(text).ids.map(Number);
  return { text, ids, decoded: tokenizer.decode(ids, { skip_special_tokens: false }) };
});

// A small linear congruential generator, so the id runs are the same on every machine.
let state = 2025;
const next = (n) => {
  state = (state * 1103515245 + 12345) % 2147483648;
  return state % n;
};
const vocabularySize = tokenizer.model.vocab.length ?? 0;
const decodedRuns = [];
for (let i = 0; i < 1000; i++) {
  const ids = [];
  const length = 1 + next(8);
  for (let j = 0; j < length; j++) {
    const pick = next(10);
    ids.push(pick < 6 ? 128 + next(128) : pick < 8 ? next(700) : 700 + next(65));
  }
  decodedRuns.push({ ids, decoded: tokenizer.decode(ids, { skip_special_tokens: false }) });
}
writeFileSync(join(folder, "reference.json"), JSON.stringify({ encoded, decodedRuns, vocabularySize }));
