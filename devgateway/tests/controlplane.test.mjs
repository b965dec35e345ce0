import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Code, ConnectError } from '@connectrpc/connect';
import { startGateway, controlClient, tempDir, readLog } from './helpers.mjs';

const servers = [
  { name: 'files', description: 'Files', serve: { tools: 'static', definitions: [{ name: 'read', inputSchema: { type: 'object' } }] } },
  { name: 'off', enabled: false, serve: { tools: 'github' } },
  { name: 'elsewhere', url: 'http://127.0.0.1:9/mcp/' },
];

async function code(promise) {
  try {
    await promise;
  } catch (err) {
    return ConnectError.from(err).code;
  }
  return 'ok';
}

test('listing reports configured servers in order, hosted ones without url', async (t) => {
  const { url } = await startGateway(t, { servers });
  const res = await controlClient(url).listMCPServers({});
  assert.deepEqual(
    res.mcpServers.map((s) => [s.name, s.enabled, s.url, s.description]),
    [
      ['files', true, '', 'Files'],
      ['off', false, '', ''],
      ['elsewhere', true, 'http://127.0.0.1:9/mcp/', ''],
    ],
  );
  const files = res.mcpServers[0];
  assert.equal(files.backend.case, 'remote');
  assert.equal(files.backend.value.url, `${url}/mcp/v1/files`);
  assert.deepEqual(files.tools.map((x) => [x.name, x.inputSchema]), [['read', '{"type":"object"}']]);
  assert.equal(res.nextPageToken, '');
});

test('a configured token is required on every control-plane call', async (t) => {
  const { url } = await startGateway(t, { token: 's3cret', servers });
  const cases = [
    { token: undefined, want: Code.Unauthenticated },
    { token: 'wrong', want: Code.Unauthenticated },
    { token: 's3cret-and-more', want: Code.Unauthenticated },
    { token: 's3cret', want: 'ok' },
  ];
  for (const { token, want } of cases) {
    const c = controlClient(url, token);
    assert.equal(await code(c.listMCPServers({})), want, `list with token ${token}`);
    assert.equal(await code(c.getMCPServer({ name: 'files' })), want, `get with token ${token}`);
    assert.equal(await code(c.listManagedMCPTypes({})), want, `managed types with token ${token}`);
  }
});

test('without a token configured, calls need no Authorization header', async (t) => {
  const { url } = await startGateway(t, { servers });
  assert.equal((await controlClient(url).listMCPServers({})).mcpServers.length, 3);
});

test('create, get, update with a mask, delete', async (t) => {
  const { url } = await startGateway(t, { servers, managedTypes: ['type.googleapis.com/x.Config'] });
  const c = controlClient(url);
  const remote = { case: 'remote', value: { url: 'https://example.test/mcp', transport: 2 } };

  const created = await c.createMCPServer({ mcpServer: { name: 'notes', enabled: true, description: 'Notes', backend: remote } });
  assert.equal(created.mcpServer.name, 'notes');
  assert.equal(created.mcpServer.type, 1);
  assert.ok(created.mcpServer.createdAt);
  assert.equal((await c.getMCPServer({ name: 'notes' })).mcpServer.description, 'Notes');

  const updated = await c.updateMCPServer({
    mcpServer: { name: 'notes', enabled: false, description: 'ignored, not in the mask' },
    updateMask: { paths: ['enabled'] },
  });
  assert.equal(updated.mcpServer.enabled, false);
  assert.equal(updated.mcpServer.description, 'Notes');

  await c.deleteMCPServer({ name: 'notes' });
  assert.equal(await code(c.getMCPServer({ name: 'notes' })), Code.NotFound);
  assert.deepEqual((await c.listManagedMCPTypes({})).types.map((x) => x.typeUrl), ['type.googleapis.com/x.Config']);
});

test('refusals carry the matching Connect code', async (t) => {
  const { url } = await startGateway(t, { servers });
  const c = controlClient(url);
  const remote = { case: 'remote', value: { url: 'https://example.test/mcp', transport: 2 } };
  const cases = [
    ['create existing', c.createMCPServer({ mcpServer: { name: 'files', backend: remote } }), Code.AlreadyExists],
    ['create bad name', c.createMCPServer({ mcpServer: { name: 'Bad_Name', backend: remote } }), Code.InvalidArgument],
    ['create without backend', c.createMCPServer({ mcpServer: { name: 'nobackend' } }), Code.InvalidArgument],
    ['create without server', c.createMCPServer({}), Code.InvalidArgument],
    ['create with ftp url', c.createMCPServer({ mcpServer: { name: 'ftp', backend: { case: 'remote', value: { url: 'ftp://x', transport: 2 } } } }), Code.InvalidArgument],
    ['get missing', c.getMCPServer({ name: 'nope' }), Code.NotFound],
    ['get empty name', c.getMCPServer({ name: '' }), Code.InvalidArgument],
    ['delete missing', c.deleteMCPServer({ name: 'nope' }), Code.NotFound],
    ['update missing', c.updateMCPServer({ mcpServer: { name: 'nope' }, updateMask: { paths: ['enabled'] } }), Code.NotFound],
    ['update without mask', c.updateMCPServer({ mcpServer: { name: 'files' } }), Code.InvalidArgument],
    ['update unknown path', c.updateMCPServer({ mcpServer: { name: 'files' }, updateMask: { paths: ['url'] } }), Code.InvalidArgument],
    ['list negative page', c.listMCPServers({ pageSize: -1 }), Code.InvalidArgument],
    ['list bad token', c.listMCPServers({ pageToken: 'garbage' }), Code.InvalidArgument],
  ];
  for (const [what, call, want] of cases) assert.equal(await code(call), want, what);
});

test('list filters by name and pages with next_page_token', async (t) => {
  const names = ['alpha', 'beta', 'gamma', 'delta', 'alphabet'];
  const { url } = await startGateway(t, { servers: names.map((name) => ({ name })) });
  const c = controlClient(url);

  const filtered = await c.listMCPServers({ filter: { nameContains: 'alpha' } });
  assert.deepEqual(filtered.mcpServers.map((s) => s.name), ['alpha', 'alphabet']);

  const seen = [];
  let pageToken = '';
  let pages = 0;
  do {
    const res = await c.listMCPServers({ pageSize: 2, pageToken });
    assert.ok(res.mcpServers.length <= 2);
    seen.push(...res.mcpServers.map((s) => s.name));
    pageToken = res.nextPageToken;
    pages++;
  } while (pageToken);
  assert.deepEqual(seen, names);
  assert.equal(pages, 3);
});

test('the request log shows whether Authorization came, never its value', async (t) => {
  const dir = tempDir(t);
  const log = path.join(dir, 'requests.jsonl');
  const { url } = await startGateway(t, { token: 'tok-visible-nowhere', requestLog: log, servers });
  await controlClient(url, 'tok-visible-nowhere').listMCPServers({});
  await code(controlClient(url).listMCPServers({}));

  const entries = readLog(log);
  assert.deepEqual(
    entries.map((e) => [e.method, e.path, e.procedure, e.authorization, e.status]),
    [
      ['POST', '/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers', 'ListMCPServers', true, 200],
      ['POST', '/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers', 'ListMCPServers', false, 401],
    ],
  );
  assert.deepEqual(entries[0].message, {});
  assert.equal(entries[0].headers['content-type'], 'application/proto');
  assert.ok(!fs.readFileSync(log, 'utf8').includes('tok-visible-nowhere'));
});
