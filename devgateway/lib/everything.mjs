// Hosts the MCP Everything server (@modelcontextprotocol/server-everything, pinned): the reference
// server of the handshake's revisions, with tools that exercise what clients rarely meet, such as
// simulate-research-query, which runs only as a task. One server and SDK 1.x transport per session.
import { randomUUID } from 'node:crypto';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';
import { createServer } from '@modelcontextprotocol/server-everything/dist/server/index.js';

function jsonRpcError(res, status, code, message) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({ jsonrpc: '2.0', error: { code, message }, id: null }));
}

export function createEverythingHost({ json }) {
  const sessions = new Map(); // session id -> { transport, cleanup }

  async function handle(req, res, body) {
    const id = req.headers['mcp-session-id'];
    if (id !== undefined) {
      const s = sessions.get(id);
      if (!s) return jsonRpcError(res, 404, -32001, 'Session not found');
      return s.transport.handleRequest(req, res, body);
    }
    if (req.method !== 'POST' || !isInitializeRequest(body)) {
      return jsonRpcError(res, 400, -32000, 'Bad Request: Mcp-Session-Id header is required');
    }
    const { server, cleanup } = createServer();
    const transport = new StreamableHTTPServerTransport({
      sessionIdGenerator: () => randomUUID(),
      enableJsonResponse: json,
      onsessioninitialized: (sid) => sessions.set(sid, { transport, cleanup }),
    });
    transport.onclose = () => {
      if (transport.sessionId) {
        sessions.delete(transport.sessionId);
        cleanup(transport.sessionId);
      }
    };
    await server.connect(transport);
    return transport.handleRequest(req, res, body);
  }

  async function close() {
    for (const s of [...sessions.values()]) await s.transport.close();
    sessions.clear();
  }

  return { handle, close };
}
