// An MCP server on 127.0.0.1 built from the MCP TypeScript SDK, for zorv's MCP client tests.
//
//   node mcp_server.mjs --mode=stateful-sse|stateful-json|stateless-sse|stateless-json
//                       [--fixture=file.json] [--answer-version=V] [--reject=STATUS]
//
// Prints "listening <port>" once ready. The fixture file holds {"tools": [...raw tool objects],
// "results": {tool: raw tools/call result}, "errors": {tool: JSON-RPC error message}, "listError":
// message, "nextCursor": cursor}; --reject answers every MCP request with that status. Results are
// sent exactly as written (the SDK's own result checks are bypassed) so that tests can send what a
// sloppy server would. Built-in tools: "echo" (its arguments back as JSON text), "chatty" (progress
// and log notifications before the answer), "roots" and "ping" (ask the client, then report).
// GET /__requests lists every MCP request received: method, headers and body.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { Protocol } from '@modelcontextprotocol/sdk/shared/protocol.js';
import {
  CallToolRequestSchema, EmptyResultSchema, ListRootsResultSchema, ListToolsRequestSchema, McpError,
} from '@modelcontextprotocol/sdk/types.js';

const args = Object.fromEntries(process.argv.slice(2).map((a) => {
  const [k, ...v] = a.replace(/^--/, '').split('=');
  return [k, v.join('=')];
}));
const mode = args.mode || 'stateful-sse';
const stateful = mode.startsWith('stateful');
const json = mode.endsWith('json');
const fixture = args.fixture ? JSON.parse(readFileSync(args.fixture, 'utf8')) : {};

const builtinTools = [
  { name: 'echo', description: 'Echoes its arguments.', inputSchema: { type: 'object', properties: { text: { type: 'string', description: 'What to echo' } } } },
  { name: 'chatty', description: 'Talks before answering.', inputSchema: { type: 'object' } },
  { name: 'roots', description: 'Asks the client for its roots.', inputSchema: { type: 'object' } },
  { name: 'ping', description: 'Pings the client.', inputSchema: { type: 'object' } },
];

function makeServer() {
  const server = new Server({ name: 'zorv-test', version: '1.0.0' }, { capabilities: { tools: {}, logging: {} } });
  if (args['answer-version']) {
    const original = server._oninitialize.bind(server);
    server._oninitialize = async (request) => ({ ...(await original(request)), protocolVersion: args['answer-version'] });
  }
  server.setRequestHandler(ListToolsRequestSchema, async () => {
    if (fixture.listError) throw new McpError(-32603, fixture.listError);
    return { tools: fixture.tools ?? builtinTools, ...(fixture.nextCursor ? { nextCursor: fixture.nextCursor } : {}) };
  });
  // Registered on the base class so that fixture results reach the client unchecked.
  Protocol.prototype.setRequestHandler.call(server, CallToolRequestSchema, async (request, extra) => {
    const { name, arguments: toolArgs } = request.params;
    if (fixture.errors && name in fixture.errors) throw new McpError(-32602, fixture.errors[name]);
    if (fixture.results && name in fixture.results) return fixture.results[name];
    switch (name) {
      case 'echo':
        return { content: [{ type: 'text', text: JSON.stringify(toolArgs ?? null) }] };
      case 'chatty':
        await extra.sendNotification({ method: 'notifications/message', params: { level: 'info', data: 'working' } });
        await extra.sendNotification({ method: 'notifications/message', params: { level: 'info', data: 'still working' } });
        return { content: [{ type: 'text', text: 'done' }] };
      case 'roots': {
        const result = await extra.sendRequest({ method: 'roots/list' }, ListRootsResultSchema);
        return { content: [{ type: 'text', text: JSON.stringify(result) }] };
      }
      case 'ping': {
        const result = await extra.sendRequest({ method: 'ping' }, EmptyResultSchema);
        return { content: [{ type: 'text', text: 'pong ' + JSON.stringify(result) }] };
      }
      default:
        throw new McpError(-32602, `Tool ${name} not found`);
    }
  });
  return server;
}

const requests = [];
const sessions = new Map();

async function readBody(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  return Buffer.concat(chunks).toString('utf8');
}

const httpServer = http.createServer(async (req, res) => {
  if (req.url === '/__requests') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(requests));
    return;
  }
  const text = await readBody(req);
  requests.push({ method: req.method, headers: req.headers, body: text });
  if (args.reject) {
    res.writeHead(Number(args.reject), { 'content-type': 'text/plain' }).end('no');
    return;
  }
  const body = text ? JSON.parse(text) : undefined;
  try {
    if (!stateful) {
      if (req.method !== 'POST') {
        res.writeHead(405, { allow: 'POST' }).end();
        return;
      }
      const server = makeServer();
      const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: json });
      res.on('close', () => { transport.close(); server.close(); });
      await server.connect(transport);
      await transport.handleRequest(req, res, body);
      return;
    }
    const id = req.headers['mcp-session-id'];
    let transport = id ? sessions.get(id) : undefined;
    if (!transport) {
      if (id || req.method !== 'POST' || body?.method !== 'initialize') {
        res.writeHead(id ? 404 : 400, { 'content-type': 'text/plain' }).end(id ? 'session not found' : 'no session');
        return;
      }
      transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: json,
        onsessioninitialized: (sid) => sessions.set(sid, transport),
      });
      transport.onclose = () => { if (transport.sessionId) sessions.delete(transport.sessionId); };
      await makeServer().connect(transport);
    }
    await transport.handleRequest(req, res, body);
  } catch (err) {
    if (!res.headersSent) res.writeHead(500).end(String(err));
  }
});

httpServer.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${httpServer.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));
