// Writes numbers.txt: doubles (as hex bit patterns) with JavaScript's String(x), which uses the
// same shortest digits and the same 1e-6 / 1e21 switch to exponent form as Go's encoding/json.
// Deterministic: `node gen_numbers.js > numbers.txt` reproduces the file.
'use strict';

let state = 0x9e3779b97f4a7c15n;
function next64() {  // xorshift64*
  state ^= state >> 12n;
  state ^= (state << 25n) & 0xffffffffffffffffn;
  state ^= state >> 27n;
  return (state * 0x2545f4914f6cdd1dn) & 0xffffffffffffffffn;
}
function rand01() { return Number(next64() >> 11n) / 2 ** 53; }

const view = new DataView(new ArrayBuffer(8));
function fromBits(bits) { view.setBigUint64(0, bits); return view.getFloat64(0); }
function toBits(x) { view.setFloat64(0, x); return view.getBigUint64(0); }
function ulpStep(x, n) { return fromBits(toBits(x) + BigInt(n)); }

const out = [];
function add(x) {
  if (!Number.isFinite(x)) return;
  out.push(toBits(x).toString(16).padStart(16, '0') + ' ' + String(x));
}

for (let i = 0; i < 1000; i++) add(fromBits(next64()));                                   // any bit pattern
for (let i = 0; i < 400; i++) add(Math.floor(rand01() * 2 ** Math.floor(rand01() * 70)));  // integers
for (let i = 0; i < 400; i++) {                                                           // short decimals
  const digits = Math.floor(rand01() * 1e6);
  add(digits / 10 ** Math.floor(rand01() * 12) * (rand01() < 0.5 ? -1 : 1));
}
for (let e = -323; e <= 308; e++) add(Number('1e' + e));                                   // powers of ten
for (const edge of [1e-6, 1e21, 2 ** 53, 2 ** 63, 2 ** 64]) {                              // at the switches
  for (let n = -3; n <= 3; n++) { add(ulpStep(edge, n)); add(-ulpStep(edge, n)); }
}
for (let i = 0; i < 200; i++) add(fromBits(next64() & 0x000fffffffffffffn));                // subnormals
for (let i = 0; i < 300; i++) add((rand01() - 0.5) * 10 ** (Math.floor(rand01() * 60) - 30)); // mixed scale

process.stdout.write(out.join('\n') + '\n');
