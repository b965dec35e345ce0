import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startGateway, mcpClient, tempDir, readLog } from './helpers.mjs';

const INIT = {
  jsonrpc: '2.0',
  id: 1,
  method: 'initialize',
  params: { clientInfo: { name: 'zorv', version: '0.1.0' }, protocolVersion: '2025-06-18', capabilities: {} },
};
const post = (url, body, headers = {}) =>
  fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream', ...headers },
    body: JSON.stringify(body),
  });

const modes = [
  { session: 'stateful', response: 'json' },
  { session: 'stateful', response: 'sse' },
  { session: 'stateless', response: 'json' },
  { session: 'stateless', response: 'sse' },
];

for (const { session, response } of modes) {
  test(`${session} server answering ${response}: tools/list and tools/call`, async (t) => {
    const { url } = await startGateway(t, { servers: [{ name: 'gh', serve: { tools: 'github', session, response } }] });
    const { client, transport, contentTypes } = await mcpClient(t, url, 'gh');

    assert.equal(transport.sessionId !== undefined, session === 'stateful');
    const { tools } = await client.listTools();
    assert.ok(tools.some((x) => x.name === 'github_create_issue'));
    const created = await client.callTool({ name: 'github_create_issue', arguments: { owner: 'o', repo: 'r', title: 'T', labels: ['bug'] } });
    assert.equal(JSON.parse(created.content[0].text).number, 1);
    // The tracker is shared by sessions: a second client sees the issue.
    const { client: other } = await mcpClient(t, url, 'gh');
    const listed = await other.callTool({ name: 'github_list_issues', arguments: { owner: 'o', repo: 'r' } });
    assert.deepEqual(JSON.parse(listed.content[0].text).map((i) => i.title), ['T']);

    const want = response === 'json' ? 'application/json' : 'text/event-stream';
    const answers = contentTypes.filter((c) => c.startsWith('POST 200'));
    assert.ok(answers.length >= 3);
    for (const c of answers) assert.equal(c, `POST 200 ${want}`);
  });
}

test('input schemas are served exactly as configured, results as given', async (t) => {
  const definitions = [
    { name: 'odd', inputSchema: { type: 'object', properties: { a: { type: ['string', 'null'] }, B: true }, required: true } },
    { name: 'null_schema', inputSchema: null },
    { name: 'none' },
    { name: 'weird', result: { content: [{ type: 'hologram', text: 'x' }] } },
    { name: 'echo' },
  ];
  const { url } = await startGateway(t, { servers: [{ name: 's', serve: { tools: 'static', definitions } }] });
  const endpoint = `${url}/mcp/v1/s`;
  const init = await post(endpoint, INIT);
  const sid = init.headers.get('mcp-session-id');
  const h = { 'Mcp-Session-Id': sid, 'Mcp-Protocol-Version': '2025-06-18' };
  assert.equal((await post(endpoint, { jsonrpc: '2.0', method: 'notifications/initialized' }, h)).status, 202);

  const list = await (await post(endpoint, { jsonrpc: '2.0', id: 2, method: 'tools/list', params: {} }, h)).json();
  assert.deepEqual(list.result.tools, [
    { name: 'odd', inputSchema: definitions[0].inputSchema },
    { name: 'null_schema', inputSchema: null },
    { name: 'none' },
    { name: 'weird' },
    { name: 'echo' },
  ]);
  const call = async (name, args) =>
    (await (await post(endpoint, { jsonrpc: '2.0', id: 3, method: 'tools/call', params: { name, arguments: args } }, h)).json());
  assert.deepEqual((await call('weird', {})).result, definitions[3].result);
  assert.deepEqual(JSON.parse((await call('echo', { n: 1, s: '<' })).result.content[0].text), { n: 1, s: '<' });
  assert.match((await call('missing', {})).error.message, /missing/);
});

test('stateful sessions end with DELETE; stateless servers refuse DELETE with 405', async (t) => {
  const { url } = await startGateway(t, {
    servers: [
      { name: 'full', serve: { tools: 'github', session: 'stateful' } },
      { name: 'bare', serve: { tools: 'github', session: 'stateless' } },
    ],
  });
  const init = await post(`${url}/mcp/v1/full`, INIT);
  const sid = init.headers.get('mcp-session-id');
  assert.ok(sid);
  const del = (u, h) => fetch(u, { method: 'DELETE', headers: h });
  assert.equal((await del(`${url}/mcp/v1/full`, { 'Mcp-Session-Id': sid })).status, 200);
  const after = await post(`${url}/mcp/v1/full`, { jsonrpc: '2.0', id: 2, method: 'tools/list' }, { 'Mcp-Session-Id': sid });
  assert.equal(after.status, 404);
  assert.equal((await post(`${url}/mcp/v1/full`, { jsonrpc: '2.0', id: 2, method: 'tools/list' })).status, 400);

  const bare = await post(`${url}/mcp/v1/bare`, INIT);
  assert.equal(bare.headers.get('mcp-session-id'), null);
  assert.equal((await del(`${url}/mcp/v1/bare`, {})).status, 405);
});

test('MCP endpoints ignore the gateway token, and the log shows none reached them', async (t) => {
  const log = path.join(tempDir(t), 'requests.jsonl');
  const { url } = await startGateway(t, { token: 'cp-only', requestLog: log, servers: [{ name: 'gh', serve: { tools: 'github' } }] });
  const { client, transport } = await mcpClient(t, url, 'gh');
  const me = await client.callTool({ name: 'github_get_me', arguments: {} });
  assert.equal(JSON.parse(me.content[0].text).login, 'octo-dev');
  await transport.terminateSession();

  // The SDK client also opens the optional standalone GET stream; zorv does not, so leave it out.
  const entries = readLog(log).filter((e) => e.method !== 'GET');
  assert.deepEqual(entries.map((e) => e.method), ['POST', 'POST', 'POST', 'DELETE']);
  assert.ok(entries.every((e) => e.path === '/mcp/v1/gh' && e.authorization === false));
  assert.equal(JSON.parse(entries[0].body).method, 'initialize');
  assert.equal(JSON.parse(entries[2].body).params.name, 'github_get_me');
  assert.equal(entries[3].status, 200);
});

test('unknown servers and malformed bodies', async (t) => {
  const { url } = await startGateway(t, { servers: [{ name: 'gh', serve: { tools: 'github' } }, { name: 'listed-only' }] });
  assert.equal((await post(`${url}/mcp/v1/nope`, INIT)).status, 404);
  assert.equal((await post(`${url}/mcp/v1/listed-only`, INIT)).status, 404);
  const bad = await fetch(`${url}/mcp/v1/gh`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' },
    body: '{not json',
  });
  assert.equal(bad.status, 400);
  assert.equal((await bad.json()).error.code, -32700);
});

test('kitchen tools: several items, images, errors, notifications before the answer', async (t) => {
  const { url } = await startGateway(t, { servers: [{ name: 'kitchen', serve: { tools: 'kitchen', response: 'sse' } }] });
  const { client } = await mcpClient(t, url, 'kitchen');
  const call = (name, args = {}) => client.callTool({ name, arguments: args });

  assert.deepEqual((await call('multi')).content.map((c) => c.type), ['text', 'image', 'text']);
  assert.deepEqual(await call('fail'), { isError: true, content: [{ type: 'text', text: 'first' }, { type: 'text', text: 'second' }] });
  assert.equal((await call('fail_image')).content[0].type, 'image');
  assert.equal((await call('greet', { name: 'Ada', shout: true })).content[0].text, 'HELLO, ADA!');
  assert.equal((await call('json')).content[0].text.includes('9007199254740993'), true);

  const notices = [];
  client.fallbackNotificationHandler = async (n) => notices.push(n.params.data);
  assert.equal((await call('slow', { delayMs: 5, notices: 2 })).content[0].text, 'done');
  assert.deepEqual(notices, ['notice 1', 'notice 2']);
});
