// Starts gateways in-process for the tests and gives them clients of the real SDKs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createClient } from '@connectrpc/connect';
import { createConnectTransport } from '@connectrpc/connect-node';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { parseConfig } from '../lib/config.mjs';
import { createGateway } from '../lib/gateway.mjs';
import { MCPServerService } from '../gen/quorlin/api/vyn/v1alpha1/mcp_server_pb.js';

export function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devgateway-test-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts a gateway for one test (stopped when the test ends) and returns { url, gateway }.
export async function startGateway(t, raw, opts = {}) {
  const gateway = await createGateway(parseConfig(raw, opts));
  const url = await gateway.listen(0);
  t.after(() => gateway.close());
  return { url, gateway };
}

export function controlClient(url, token) {
  const transport = createConnectTransport({
    baseUrl: url,
    httpVersion: '1.1',
    useBinaryFormat: true,
    interceptors: token ? [(next) => (req) => { req.header.set('Authorization', `Bearer ${token}`); return next(req); }] : [],
  });
  return createClient(MCPServerService, transport);
}

// Connects an SDK client to one hosted server. Records the content type of every answer, so a test can
// tell JSON answers from event streams.
export async function mcpClient(t, url, name) {
  const contentTypes = [];
  const recordingFetch = async (input, init) => {
    const res = await fetch(input, init);
    contentTypes.push(`${init?.method ?? 'GET'} ${res.status} ${res.headers.get('content-type') ?? ''}`);
    return res;
  };
  const transport = new StreamableHTTPClientTransport(new URL(`${url}/mcp/v1/${name}`), { fetch: recordingFetch });
  const client = new Client({ name: 'devgateway-test', version: '0.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  return { client, transport, contentTypes };
}

export const readLog = (file) =>
  fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
