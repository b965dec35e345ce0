// The control plane: MCPServerService over the Connect protocol, on an in-memory registry seeded from
// the configuration. Requests are checked with protovalidate against the rules in the schema, so the
// gateway refuses what a production control plane would refuse, with the same Connect codes.
import { timingSafeEqual } from 'node:crypto';
import { create, toJson } from '@bufbuild/protobuf';
import { timestampNow } from '@bufbuild/protobuf/wkt';
import { Code, ConnectError, createContextKey, createContextValues } from '@connectrpc/connect';
import { connectNodeAdapter } from '@connectrpc/connect-node';
import { createValidator } from '@bufbuild/protovalidate';
import {
  MCPServerService,
  MCPServerSchema,
  MCPToolSchema,
  ManagedMCPTypeSchema,
  MCPServerType,
  MCPTransport,
} from '../gen/quorlin/api/vyn/v1alpha1/mcp_server_pb.js';

const logEntryKey = createContextKey(null, { description: 'request log entry' });
const MAX_PAGE = 1000;

// Fields of MCPServerUpdate an update_mask may name. The name itself picks the server.
const UPDATABLE = new Set(['enabled', 'description', 'credential_mode', 'remote', 'managed']);

function sameSecret(given, wanted) {
  const a = Buffer.from(given);
  const b = Buffer.from(wanted);
  return a.length === b.length && timingSafeEqual(a, b);
}

// Records the decoded request on the request's log entry; outermost, so refused calls are logged too.
const logInterceptor = (next) => async (req) => {
  const entry = req.contextValues.get(logEntryKey);
  if (entry) {
    entry.procedure = req.method.name;
    entry.message = toJson(req.method.input, req.message);
  }
  return next(req);
};

const authInterceptor = (token) => (next) => async (req) => {
  if (token) {
    const header = req.header.get('authorization') ?? '';
    if (!header.startsWith('Bearer ') || !sameSecret(header.slice('Bearer '.length), token)) {
      throw new ConnectError('missing or invalid bearer token', Code.Unauthenticated);
    }
  }
  return next(req);
};

function validate(validator, schema, message) {
  const result = validator.validate(schema, message);
  if (result.kind === 'invalid') throw new ConnectError(result.error.message, Code.InvalidArgument);
  if (result.kind === 'error') throw new ConnectError(result.error.message, Code.Internal);
}

const typeOf = (backend) =>
  backend.case === 'remote' ? MCPServerType.MCP_SERVER_TYPE_REMOTE : backend.case === 'managed' ? MCPServerType.MCP_SERVER_TYPE_MANAGED : MCPServerType.MCP_SERVER_TYPE_UNSPECIFIED;

const encodeToken = (offset) => Buffer.from(`offset:${offset}`).toString('base64url');
function decodeToken(token) {
  if (token === '') return 0;
  const m = /^offset:(\d+)$/.exec(Buffer.from(token, 'base64url').toString());
  if (!m) throw new ConnectError('invalid page_token', Code.InvalidArgument);
  return Number(m[1]);
}

// config: parsed configuration; baseUrl(): the gateway's own origin, known once it listens;
// toolsOf(name): the tools the gateway hosts under that name, for the OUTPUT_ONLY tools field.
export function createControlPlane(config, { baseUrl, toolsOf }) {
  const validator = createValidator();
  let registry = null; // name -> MCPServer, in configuration order, then creation order

  function seed() {
    const now = timestampNow();
    registry = new Map();
    for (const s of config.servers) {
      registry.set(s.name, create(MCPServerSchema, {
        name: s.name,
        description: s.description,
        enabled: s.enabled,
        // Only an explicit url is reported; for servers hosted here the client derives the endpoint.
        url: s.url,
        type: MCPServerType.MCP_SERVER_TYPE_REMOTE,
        backend: {
          case: 'remote',
          value: { url: s.url || `${baseUrl()}/mcp/v1/${s.name}`, transport: MCPTransport.MCP_TRANSPORT_STREAMABLE_HTTP },
        },
        tools: toolsOf(s.name).map((t) =>
          create(MCPToolSchema, {
            name: t.name,
            description: t.description ?? '',
            inputSchema: 'inputSchema' in t ? JSON.stringify(t.inputSchema) : '',
          }),
        ),
        createdAt: now,
        updatedAt: now,
      }));
    }
  }
  const servers = () => {
    if (!registry) seed();
    return registry;
  };
  function find(name) {
    const s = servers().get(name);
    if (!s) throw new ConnectError(`mcp server ${JSON.stringify(name)} not found`, Code.NotFound);
    return s;
  }

  const impl = {
    async createMCPServer(req) {
      validate(validator, MCPServerService.method.createMCPServer.input, req);
      const c = req.mcpServer;
      if (servers().has(c.name)) throw new ConnectError(`mcp server ${JSON.stringify(c.name)} already exists`, Code.AlreadyExists);
      const now = timestampNow();
      const server = create(MCPServerSchema, {
        name: c.name,
        description: c.description,
        enabled: c.enabled,
        credentialMode: c.credentialMode,
        type: typeOf(c.backend),
        backend: c.backend,
        createdAt: now,
        updatedAt: now,
      });
      servers().set(c.name, server);
      return { mcpServer: server };
    },

    async getMCPServer(req) {
      validate(validator, MCPServerService.method.getMCPServer.input, req);
      return { mcpServer: find(req.name) };
    },

    async listMCPServers(req) {
      validate(validator, MCPServerService.method.listMCPServers.input, req);
      if (req.pageSize < 0) throw new ConnectError('page_size must not be negative', Code.InvalidArgument);
      const contains = req.filter?.nameContains ?? '';
      const all = [...servers().values()].filter((s) => s.name.includes(contains));
      const offset = decodeToken(req.pageToken);
      const size = Math.min(req.pageSize || MAX_PAGE, MAX_PAGE);
      const page = all.slice(offset, offset + size);
      const next = offset + size < all.length ? encodeToken(offset + size) : '';
      return { mcpServers: page, nextPageToken: next };
    },

    async updateMCPServer(req) {
      validate(validator, MCPServerService.method.updateMCPServer.input, req);
      const u = req.mcpServer;
      const paths = req.updateMask.paths;
      if (paths.length === 0) throw new ConnectError('update_mask names no field', Code.InvalidArgument);
      for (const p of paths) {
        if (!UPDATABLE.has(p)) throw new ConnectError(`update_mask path ${JSON.stringify(p)} cannot be updated`, Code.InvalidArgument);
      }
      const current = find(u.name);
      const next = create(MCPServerSchema, current);
      for (const p of paths) {
        switch (p) {
          case 'enabled': next.enabled = u.enabled; break;
          case 'description': next.description = u.description; break;
          case 'credential_mode': next.credentialMode = u.credentialMode; break;
          case 'remote':
          case 'managed':
            if (u.backend.case === p) next.backend = u.backend;
            else if (next.backend.case === p) next.backend = { case: undefined };
            next.type = typeOf(next.backend);
            break;
        }
      }
      validate(validator, MCPServerSchema, next);
      next.updatedAt = timestampNow();
      servers().set(u.name, next);
      return { mcpServer: next };
    },

    async deleteMCPServer(req) {
      validate(validator, MCPServerService.method.deleteMCPServer.input, req);
      find(req.name);
      servers().delete(req.name);
      return {};
    },

    async listManagedMCPTypes() {
      return { types: config.managedTypes.map((typeUrl) => create(ManagedMCPTypeSchema, { typeUrl })) };
    },
  };

  return connectNodeAdapter({
    routes: (router) => router.service(MCPServerService, impl),
    interceptors: [logInterceptor, authInterceptor(config.token)],
    contextValues: (req) => createContextValues().set(logEntryKey, req.logEntry ?? null),
  });
}
