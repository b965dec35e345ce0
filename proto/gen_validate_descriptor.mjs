#!/usr/bin/env node
// Writes buf/validate/validate.proto as a FileDescriptorSet that protoc reads with --descriptor_set_in.
//
// @bufbuild/protovalidate ships the schema only as a FileDescriptorProto embedded (base64) in its
// generated JavaScript, and that copy has lost its import list: protoc would refuse its references to
// google.protobuf types. The imports are restored from the well-known-type descriptors the same
// JavaScript passes alongside, so the list follows whatever version of the package is installed.
//
// Usage: node gen_validate_descriptor.mjs <validate_pb.js> <output.pb>

import fs from 'node:fs';

function fail(message) {
  process.stderr.write(`gen_validate_descriptor: ${message}\n`);
  process.exit(1);
}

function varint(n) {
  const bytes = [];
  while (n > 0x7f) {
    bytes.push((n & 0x7f) | 0x80);
    n = Math.floor(n / 128);
  }
  bytes.push(n);
  return Buffer.from(bytes);
}

function lengthDelimited(fieldNumber, payload) {
  return Buffer.concat([varint((fieldNumber << 3) | 2), varint(payload.length), payload]);
}

function readVarint(buf, pos) {
  let value = 0;
  let scale = 1;
  for (;;) {
    if (pos >= buf.length) fail('truncated varint in the embedded descriptor');
    const b = buf[pos++];
    value += (b & 0x7f) * scale;
    scale *= 128;
    if (b < 0x80) return [value, pos];
  }
}

// The top-level string fields with the given number (FileDescriptorProto.dependency is 3).
function stringFields(buf, wanted) {
  const found = [];
  let pos = 0;
  while (pos < buf.length) {
    let key;
    [key, pos] = readVarint(buf, pos);
    const field = Math.floor(key / 8);
    switch (key & 7) {
      case 0: [, pos] = readVarint(buf, pos); break;
      case 1: pos += 8; break;
      case 5: pos += 4; break;
      case 2: {
        let len;
        [len, pos] = readVarint(buf, pos);
        if (field === wanted) found.push(buf.subarray(pos, pos + len).toString('utf8'));
        pos += len;
        break;
      }
      default: fail(`unexpected wire type ${key & 7} in the embedded descriptor`);
    }
  }
  if (pos !== buf.length) fail('embedded descriptor ends inside a field');
  return found;
}

function main() {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) fail('usage: gen_validate_descriptor.mjs <validate_pb.js> <output.pb>');
  const source = fs.readFileSync(input, 'utf8');

  const call = source.match(/fileDesc\)\(\s*"([A-Za-z0-9+/=]+)"\s*(?:,\s*\[([^\]]*)\])?\s*\)/);
  if (!call) fail(`no embedded file descriptor found in ${input}`);
  const file = Buffer.from(call[1], 'base64');

  const [name] = stringFields(file, 1);
  if (name !== 'buf/validate/validate.proto') fail(`embedded descriptor is ${name}, not buf/validate/validate.proto`);

  // Each import appears as `<module>.file_google_protobuf_<name>`.
  const imports = [];
  for (const ref of (call[2] || '').split(',').map((s) => s.trim()).filter(Boolean)) {
    const m = ref.match(/file_google_protobuf_([a-z_]+)$/);
    if (!m) fail(`cannot map import ${ref} to a .proto file`);
    imports.push(`google/protobuf/${m[1]}.proto`);
  }
  if (imports.length === 0) fail('embedded descriptor lists no imports; expected google/protobuf/descriptor.proto at least');

  const present = new Set(stringFields(file, 3));
  const added = imports.filter((dep) => !present.has(dep)).map((dep) => lengthDelimited(3, Buffer.from(dep, 'utf8')));
  const set = lengthDelimited(1, Buffer.concat([file, ...added]));

  fs.writeFileSync(output, set);
}

main();
