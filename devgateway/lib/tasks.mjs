// Hosts an MCP server of the stateless revision 2026-07-28 whose tool runs as a task, with the
// TypeScript SDK 2.x's tasks extension (io.modelcontextprotocol/tasks). Every request gets a fresh
// server from the factory; the tasks live in one store that outlasts them.
//
// research: works through `steps` steps of 100 ms, a status message for each, then completes with
// a text naming the topic; with `fail`, the task fails instead. A cancelled task stops at once.
import * as z from 'zod';
import { McpServer, createMcpHandler } from '@modelcontextprotocol/server';
import { InMemoryTaskStore, TasksExtension } from '@modelcontextprotocol/server/ext/tasks';
import { toNodeHandler } from '@modelcontextprotocol/node';

const STEP_MS = 100;

async function research(handle, { topic, steps, fail }) {
  for (let i = 1; i <= steps; i++) {
    if (handle.signal.aborted) return;
    await handle.status(`step ${i} of ${steps}`);
    await new Promise((resolve) => setTimeout(resolve, STEP_MS));
  }
  if (handle.signal.aborted) return;
  if (fail) return handle.fail({ code: -32603, message: `no sources on ${topic}` });
  return handle.complete({ content: [{ type: 'text', text: `researched ${topic}` }] });
}

export function createTasksHost({ name, json }) {
  const store = new InMemoryTaskStore();
  const factory = () => {
    const tasks = new TasksExtension(store, { defaultPollIntervalMs: STEP_MS });
    const server = new McpServer({ name, version: '0.1.0' }, { capabilities: { tools: {} }, extensions: [tasks] });
    server.registerTool(
      'research',
      {
        description: 'Researches a topic, as a task',
        inputSchema: z.object({ topic: z.string(), steps: z.number().int().default(3), fail: z.boolean().default(false) }),
      },
      async (args, ctx) => {
        const created = await tasks.create(ctx);
        research(store.handle(created.taskId), args).catch(() => {});
        return created;
      },
    );
    return server;
  };
  const handler = createMcpHandler(factory, { legacy: 'reject', responseMode: json ? 'auto' : 'sse', onerror: () => {} });
  const node = toNodeHandler(handler);
  return {
    handle: (req, res, body) => node(req, res, body),
    close: async () => {
      store.close();
      await handler.close();
    },
  };
}
