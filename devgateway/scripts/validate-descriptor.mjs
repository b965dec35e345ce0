// Writes protovalidate's buf/validate/validate.proto as a FileDescriptorSet for protoc's
// --descriptor_set_in. The npm package ships that schema only as a descriptor embedded in its generated
// code; the runtime restores its import list, so re-encoding the loaded descriptor gives protoc a file it
// can resolve against the well-known types on the include path.
import fs from 'node:fs';
import { create, toBinary } from '@bufbuild/protobuf';
import { FileDescriptorSetSchema } from '@bufbuild/protobuf/wkt';
import { file_buf_validate_validate } from '@bufbuild/protovalidate/gen/buf/validate/validate_pb.js';

const out = process.argv[2];
if (!out) {
  process.stderr.write('usage: validate-descriptor.mjs OUTPUT\n');
  process.exit(2);
}
fs.writeFileSync(out, toBinary(FileDescriptorSetSchema, create(FileDescriptorSetSchema, { file: [file_buf_validate_validate.proto] })));
