// Hosts one MCP server with the TypeScript SDK 2.x (createMcpHandler), which speaks the stateless
// revision 2026-07-28: modern-only (the 2025 handshake is refused) or dual-era (2025-era requests
// are served statelessly, as the SDK does by default).
//
// The low-level Server keeps input schemas exactly as the tool definitions write them. Each request
// gets a fresh server from the factory, which hands tools what they may look at: the request's
// headers, the request state and input responses a retried call sends back, and a way to report
// progress on the request's own stream (when the request asked for it with a progress token).
import { Server, createMcpHandler } from '@modelcontextprotocol/server';
import { toNodeHandler } from '@modelcontextprotocol/node';

function describe(tool) {
  const d = { name: tool.name };
  if (tool.description !== undefined) d.description = tool.description;
  if ('inputSchema' in tool) d.inputSchema = tool.inputSchema;
  return d;
}

export function createStatelessHost({ name, tools, dual, json, pageSize }) {
  const factory = (ctx) => {
    const server = new Server({ name, version: '0.1.0' }, { capabilities: { tools: {} } });
    server.setRequestHandler('tools/list', async (request) => {
      const all = tools.map(describe);
      if (!pageSize) return { tools: all };
      // Cursors are offsets; the last page has none.
      const start = Number(request.params?.cursor ?? 0) || 0;
      const end = start + pageSize;
      return { tools: all.slice(start, end), ...(end < all.length ? { nextCursor: String(end) } : {}) };
    });
    server.setRequestHandler('tools/call', async (request, extra) => {
      const tool = tools.find((t) => t.name === request.params?.name);
      if (!tool) return { isError: true, content: [{ type: 'text', text: `Tool ${request.params?.name} not found` }] };
      const headers = ctx.requestInfo?.headers ?? new Headers();
      const requestState = extra?.mcpReq?.requestState?.() ?? request.params?.requestState;
      const inputResponses = extra?.mcpReq?.inputResponses ?? request.params?.inputResponses;
      const progressToken = extra?.mcpReq?._meta?.progressToken ?? request.params?._meta?.progressToken;
      const progress = async (progress, total, message) => {
        if (progressToken === undefined) return;
        const params = { progressToken, progress, ...(total !== undefined && { total }), ...(message !== undefined && { message }) };
        await extra.mcpReq.notify({ method: 'notifications/progress', params });
      };
      return tool.call(request.params?.arguments ?? {}, { headers, requestState, inputResponses, progress });
    });
    return server;
  };
  const handler = createMcpHandler(factory, {
    legacy: dual ? 'stateless' : 'reject',
    // 'auto' answers with one JSON body unless the handler sends something before its result.
    responseMode: json ? 'auto' : 'sse',
    onerror: () => {},
  });
  const node = toNodeHandler(handler);
  return {
    handle: (req, res, body) => node(req, res, body),
    close: () => handler.close(),
  };
}
