// Hosts one MCP server over the streamable HTTP transport of the MCP SDK.
//
// The low-level Server class is used rather than McpServer so that input schemas reach clients exactly as
// the tool definitions write them. Stateful hosts keep one SDK transport per session, keyed by the
// Mcp-Session-Id the transport handed out; stateless hosts make a fresh server and transport per POST,
// as the SDK requires, and answer GET and DELETE with 405 like the SDK's stateless example.
import { randomUUID } from 'node:crypto';
import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { ListToolsRequestSchema, McpError, ErrorCode, isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';

function jsonRpcError(res, status, code, message) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({ jsonrpc: '2.0', error: { code, message }, id: null }));
}

function describe(tool) {
  const d = { name: tool.name };
  if (tool.description !== undefined) d.description = tool.description;
  if ('inputSchema' in tool) d.inputSchema = tool.inputSchema;
  return d;
}

function makeServer(name, tools) {
  const server = new Server({ name, version: '0.1.0' }, { capabilities: { tools: {}, logging: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: tools.map(describe) }));
  // tools/call goes through the fallback handler: Server.setRequestHandler would check every result
  // against the SDK's schema, and configured tools must be able to return results that fail it.
  server.fallbackRequestHandler = async (request, extra) => {
    if (request.method !== 'tools/call') throw new McpError(ErrorCode.MethodNotFound, 'Method not found');
    const toolName = request.params?.name;
    const tool = tools.find((t) => t.name === toolName);
    if (!tool) throw new McpError(ErrorCode.InvalidParams, `Tool ${toolName} not found`);
    return tool.call(request.params?.arguments ?? {}, extra);
  };
  return server;
}

export function createMcpHost({ name, tools, stateful, json }) {
  const sessions = new Map(); // session id -> transport

  async function handle(req, res, body) {
    if (!stateful) {
      if (req.method !== 'POST') return jsonRpcError(res, 405, -32000, 'Method not allowed.');
      const server = makeServer(name, tools);
      const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: json });
      res.on('close', () => {
        transport.close();
        server.close();
      });
      await server.connect(transport);
      return transport.handleRequest(req, res, body);
    }

    const id = req.headers['mcp-session-id'];
    if (id !== undefined) {
      const transport = sessions.get(id);
      if (!transport) return jsonRpcError(res, 404, -32001, 'Session not found');
      return transport.handleRequest(req, res, body);
    }
    if (req.method !== 'POST' || !isInitializeRequest(body)) {
      return jsonRpcError(res, 400, -32000, 'Bad Request: Mcp-Session-Id header is required');
    }
    const server = makeServer(name, tools);
    const transport = new StreamableHTTPServerTransport({
      sessionIdGenerator: () => randomUUID(),
      enableJsonResponse: json,
      onsessioninitialized: (sid) => sessions.set(sid, transport),
    });
    transport.onclose = () => {
      if (transport.sessionId) sessions.delete(transport.sessionId);
      server.close();
    };
    await server.connect(transport);
    return transport.handleRequest(req, res, body);
  }

  async function close() {
    for (const t of [...sessions.values()]) await t.close();
    sessions.clear();
  }

  return { handle, close };
}
