// The development gateway: one HTTP origin on 127.0.0.1 serving the Connect control plane at
// /quorlin.api.vyn.v1alpha1.MCPServerService/<Method> and the hosted MCP servers at /mcp/v1/<name>.
import http from 'node:http';
import fs from 'node:fs';
import { filesTools } from './tools/files.mjs';
import { githubTools } from './tools/github.mjs';
import { kitchenTools } from './tools/kitchen.mjs';
import { roundsTools } from './tools/rounds.mjs';
import { askingTools } from './tools/asking.mjs';
import { staticTools } from './tools/static.mjs';

// The Everything server and the tasks server define their tools themselves.
const toolsets = {
  files: filesTools, github: githubTools, kitchen: kitchenTools, static: staticTools, rounds: roundsTools,
  asking: askingTools, everything: () => [], tasks: () => [],
};

// A host loads its SDK on its first request: each SDK takes the better part of a second to load,
// and a run that lists servers, or calls one, needs at most one of them.
function createHost(name, tools, serve) {
  let host = null;
  const load = async () => {
    if (serve.tools === 'everything') {
      const { createEverythingHost } = await import('./everything.mjs');
      return createEverythingHost({ json: serve.json });
    }
    if (serve.tools === 'tasks') {
      const { createTasksHost } = await import('./tasks.mjs');
      return createTasksHost({ name, json: serve.json });
    }
    if (serve.era === 'handshake') {
      const { createMcpHost } = await import('./mcp.mjs');
      return createMcpHost({ name, tools, stateful: serve.stateful, json: serve.json });
    }
    const { createStatelessHost } = await import('./stateless.mjs');
    return createStatelessHost({ name, tools, dual: serve.era === 'dual', json: serve.json, pageSize: serve.pageSize });
  };
  return {
    handle: async (req, res, body) => (await (host ??= load())).handle(req, res, body),
    close: async () => {
      if (host) await (await host).close();
    },
  };
}
const MCP_PREFIX = '/mcp/v1/';

async function loadControlPlane() {
  try {
    return await import('./controlplane.mjs');
  } catch (err) {
    if (err.code === 'ERR_MODULE_NOT_FOUND' && /\/gen\//.test(err.message)) {
      throw new Error('the generated control-plane code is missing: run devgateway/setup first');
    }
    throw err;
  }
}

// Appends one JSON line per request to the log file. The Authorization header is recorded only as
// present or absent: the log exists to show where the token went, never what it was.
function requestLogger(file) {
  if (!file) return null;
  return (entry) => fs.appendFileSync(file, JSON.stringify(entry) + '\n');
}

function logEntry(req) {
  const headers = { ...req.headers };
  const authorization = 'authorization' in headers;
  delete headers.authorization;
  return { method: req.method, path: req.url, authorization, headers };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export async function createGateway(config) {
  const hosts = new Map();
  const hostedTools = new Map();
  for (const s of config.servers) {
    if (!s.serve) continue;
    const tools = toolsets[s.serve.tools](s.serve);
    hostedTools.set(s.name, tools);
    hosts.set(s.name, createHost(s.name, tools, s.serve));
  }

  const log = requestLogger(config.requestLog);
  const { createControlPlane } = await loadControlPlane();
  const controlPlane = createControlPlane(config, {
    baseUrl: () => baseUrl,
    toolsOf: (name) => hostedTools.get(name) ?? [],
  });

  async function serveMcp(req, res, entry) {
    const rest = req.url.slice(MCP_PREFIX.length).split('?')[0];
    const host = hosts.get(decodeURIComponent(rest));
    if (!host) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('no MCP server here\n');
    }
    let body;
    if (req.method === 'POST') {
      const raw = (await readBody(req)).toString('utf8');
      if (entry) entry.body = raw;
      try {
        body = JSON.parse(raw);
      } catch {
        res.writeHead(400, { 'Content-Type': 'application/json' });
        return res.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32700, message: 'Parse error' }, id: null }));
      }
    }
    return host.handle(req, res, body);
  }

  const server = http.createServer((req, res) => {
    if (log) {
      const entry = logEntry(req);
      req.logEntry = entry;
      // Written when the status line goes out, before the client can see any answer, so a test that
      // reads the log after its client finished finds every request there.
      const writeHead = res.writeHead;
      res.writeHead = function (status, ...rest) {
        entry.status = status;
        log(entry);
        res.writeHead = writeHead;
        return writeHead.call(this, status, ...rest);
      };
    }
    const handler = req.url.startsWith(MCP_PREFIX) ? serveMcp(req, res, req.logEntry) : controlPlane(req, res);
    Promise.resolve(handler).catch((err) => {
      process.stderr.write(`devgateway: ${req.method} ${req.url}: ${err.stack ?? err}\n`);
      if (!res.headersSent) res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end();
    });
  });

  let baseUrl = '';

  return {
    async listen(port = 0) {
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', resolve);
      });
      baseUrl = `http://127.0.0.1:${server.address().port}`;
      return baseUrl;
    },
    get baseUrl() {
      return baseUrl;
    },
    async close() {
      for (const h of hosts.values()) await h.close();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
