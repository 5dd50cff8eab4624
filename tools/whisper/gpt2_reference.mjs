// Writes GPT-2's byte-pair ranks as the npm package js-tiktoken holds them, and the ids that
// js-tiktoken's encoder gives a list of strings: the reference for the English-only Whisper
// vocabulary, whose text ids are exactly those ranks.
//
//   node gpt2_reference.mjs STRINGS_JSON FOLDER
//     STRINGS_JSON: a reference.json of tokenizer_reference.mjs (its "encoded" texts are used)
//     writes FOLDER/gpt2_ranks.gz ("base64 rank" lines, gzip) and FOLDER/reference.json
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { Tiktoken } from "js-tiktoken/lite";
import gpt2 from "js-tiktoken/ranks/gpt2";

const [stringsFile, folder] = process.argv.slice(2);
const encoder = new Tiktoken(gpt2);

const lines = [];
for (const line of gpt2.bpe_ranks.split("\n").filter(Boolean)) {
  const [, offsetText, ...tokens] = line.split(" ");
  const offset = Number.parseInt(offsetText, 10);
  tokens.forEach((token, i) => lines.push(`${token} ${offset + i}`));
}
writeFileSync(join(folder, "gpt2_ranks.gz"), gzipSync(lines.join("\n") + "\n", { level: 9 }));

// Left out: texts that spell a special token (the tokenizer file makes those added tokens, which
// the rank encoder, told to treat them as text, would split), and texts with U+FEFF, which
// JavaScript's \s counts as a space where the ranks' own pattern, like the tokenizer file's,
// means Unicode's White_Space.
const texts = JSON.parse(readFileSync(stringsFile, "utf8"))
  .encoded.map((entry) => entry.text)
  .filter((text) => !text.includes("<|") && !text.includes("\ufeff"));
texts.push(
  "The quick brown fox jumps over the lazy dog.",
  "  leading spaces, trailing spaces   ",
  "It's 3:45pm; we'll meet at 221B Baker St. — don't be late!",
  "tabs\tand\nnew lines\r\n\n  and    runs of spaces",
  "numbers 1234567890 and 3.14159, 1e-9, 0xDEADBEEF",
);
const encoded = texts.map((text) => ({ text, ids: encoder.encode(text, [], []) }));
writeFileSync(join(folder, "reference.json"), JSON.stringify({ encoded }));
console.log(`${lines.length} ranks, ${encoded.length} strings`);
