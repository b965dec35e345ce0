// Tools for servers of MCP's stateless revision (2026-07-28), hosted with the TypeScript SDK 2.x: the
// same typed flags as anywhere, an argument mirrored into a header (x-mcp-header), a call that takes
// several rounds (input_required with a request state), one that asks the user for input (which only
// a client with someone at a terminal answers), and a result carried only as structured content.
import { text, json, toolError } from './results.mjs';

// Only servers hosted with the SDK 2.x (which has it loaded by then) call these tools, so the SDK is
// imported when a call needs it rather than when the gateway starts.
const sdk = () => import('@modelcontextprotocol/server');

export function roundsTools() {
  return [
    {
      name: 'echo',
      description: 'Return the `arguments` it was called with, as one JSON text.',
      inputSchema: {
        type: 'object',
        properties: {
          text: { type: 'string', description: 'Any text' },
          count: { type: 'integer', description: 'A whole number' },
          loud: { type: 'boolean', description: 'A switch' },
          tags: { type: 'array', items: { type: 'string' }, description: 'A list of words' },
        },
      },
      call: async (args) => json(args ?? {}),
    },
    {
      name: 'route',
      description: 'Show the region the gateway could route on: the argument and its Mcp-Param-Region header.',
      inputSchema: {
        type: 'object',
        properties: {
          region: { type: 'string', description: 'Where to run', 'x-mcp-header': 'Region' },
          query: { type: 'string', description: 'What to run' },
        },
        required: ['region'],
      },
      call: async (args, { headers }) => json({ arguments: args ?? {}, header: headers.get('mcp-param-region') }),
    },
    {
      name: 'confirm',
      description: 'Finish after two more rounds, each sending back the state the last one returned.',
      inputSchema: { type: 'object', properties: {} },
      call: async (_args, { requestState }) => {
        const { inputRequired } = await sdk();
        if (!requestState) return inputRequired({ requestState: 'round-1' });
        if (requestState === 'round-1') return inputRequired({ requestState: 'round-2' });
        return text(`confirmed after ${requestState}`);
      },
    },
    {
      name: 'ask',
      description: 'Ask the user for their name through the client; say what came back.',
      inputSchema: { type: 'object', properties: {} },
      call: async (_args, { inputResponses }) => {
        const { inputRequired } = await sdk();
        // The answer as it came (accept with content, decline, cancel), so that tests see it.
        if (inputResponses?.name) return text(`got ${JSON.stringify(inputResponses.name)}`);
        return inputRequired({
          inputRequests: { name: inputRequired.elicit({ message: 'Your name?', requestedSchema: { type: 'object', properties: { name: { type: 'string' } } } }) },
          requestState: 'asked',
        });
      },
    },
    {
      name: 'structured',
      description: 'Return its data only as structured content.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => ({ content: [], structuredContent: { b: 1, a: ['x', 'y'] } }),
    },
    {
      name: 'fail',
      description: 'Report an error from the tool.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => toolError('it failed'),
    },
  ];
}
