import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startGateway, mcpClient, tempDir } from './helpers.mjs';

async function setup(t) {
  const dir = tempDir(t);
  const sandbox = path.join(dir, 'sandbox');
  const outside = path.join(dir, 'outside');
  fs.mkdirSync(path.join(sandbox, 'sub'), { recursive: true });
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(sandbox, 'notes.txt'), 'hello\n');
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret\n');
  fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(sandbox, 'link-out'));
  fs.symlinkSync(outside, path.join(sandbox, 'dir-out'));
  fs.symlinkSync(path.join(outside, 'new.txt'), path.join(sandbox, 'dangling-out'));
  fs.symlinkSync('notes.txt', path.join(sandbox, 'link-in'));
  const { url } = await startGateway(t, { servers: [{ name: 'files', serve: { tools: 'files', sandbox } }] });
  const { client } = await mcpClient(t, url, 'files');
  const call = (name, args) => client.callTool({ name, arguments: args });
  return { sandbox, outside, call };
}

test('paths that leave the sandbox are refused and never followed', async (t) => {
  const { outside, call } = await setup(t);
  const escapes = ['../outside/secret.txt', 'sub/../../outside/secret.txt', path.join(outside, 'secret.txt'), '/etc/passwd', 'link-out', 'dir-out/secret.txt', 'dir-out'];
  for (const p of escapes) {
    for (const [tool, args] of [['read', { path: p }], ['stat', { path: p }], ['list', { path: p }], ['write', { path: p, content: 'pwned' }]]) {
      const r = await call(tool, args);
      assert.equal(r.isError, true, `${tool} ${p}`);
      assert.match(r.content[0].text, /^refused: /, `${tool} ${p}`);
    }
  }
  const dangling = await call('write', { path: 'dangling-out', content: 'pwned' });
  assert.equal(dangling.isError, true);
  assert.match(dangling.content[0].text, /^refused: /);
  assert.equal(fs.readFileSync(path.join(outside, 'secret.txt'), 'utf8'), 'secret\n');
  assert.deepEqual(fs.readdirSync(outside), ['secret.txt']);
});

test('list, read, write and stat inside the sandbox', async (t) => {
  const { sandbox, call } = await setup(t);
  assert.equal((await call('read', { path: 'notes.txt' })).content[0].text, 'hello\n');
  assert.equal((await call('read', { path: 'link-in' })).content[0].text, 'hello\n');

  const wrote = await call('write', { path: 'sub/new.txt', content: 'é\n' });
  assert.equal(wrote.content[0].text, 'wrote 3 bytes to sub/new.txt');
  await call('write', { path: 'sub/new.txt', content: 'more\n', append: true });
  assert.equal(fs.readFileSync(path.join(sandbox, 'sub/new.txt'), 'utf8'), 'é\nmore\n');

  const listed = JSON.parse((await call('list', {})).content[0].text);
  assert.deepEqual(listed.map((e) => [e.name, e.type]), [
    ['dangling-out', 'symlink'], ['dir-out', 'symlink'], ['link-in', 'symlink'], ['link-out', 'symlink'], ['notes.txt', 'file'], ['sub', 'directory'],
  ]);
  const st = JSON.parse((await call('stat', { path: 'sub/./new.txt' })).content[0].text);
  assert.deepEqual([st.path, st.type, st.size], ['sub/new.txt', 'file', 8]);

  const missing = await call('read', { path: 'nope.txt' });
  assert.equal(missing.isError, true);
  assert.match(missing.content[0].text, /^ENOENT/);
});
