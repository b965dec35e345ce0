// Tools for servers of MCP's stateless revision that need a person or take a while: one that asks
// the user to visit a web page (URL-mode elicitation), one that asks a form over two rounds, and a
// slow one that reports its progress on the request's stream.
import { text } from './results.mjs';

const sdk = () => import('@modelcontextprotocol/server');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function askingTools() {
  return [
    {
      name: 'visit',
      description: 'Ask the user to open a web page (URL-mode elicitation); say what came back.',
      inputSchema: { type: 'object', properties: { url: { type: 'string', description: 'The page' } }, required: ['url'] },
      call: async (args, { inputResponses }) => {
        const { inputRequired } = await sdk();
        if (inputResponses?.page) return text(`got ${JSON.stringify(inputResponses.page)}`);
        return inputRequired({
          inputRequests: { page: inputRequired.elicitUrl({ message: 'Sign in to continue.', url: args.url, elicitationId: 'e-1' }) },
          requestState: 'visit',
        });
      },
    },
    {
      name: 'survey',
      description: 'Ask two forms, one per round, and return both answers.',
      inputSchema: { type: 'object', properties: {} },
      call: async (_args, { inputResponses, requestState }) => {
        const { inputRequired } = await sdk();
        const ask = (key, property, message) => inputRequired.elicit({
          message, requestedSchema: { type: 'object', properties: { [property]: { type: 'integer' } }, required: [property] },
        });
        if (!requestState) return inputRequired({ inputRequests: { first: ask('first', 'a', 'First number?') }, requestState: 'one' });
        if (requestState === 'one') {
          return inputRequired({
            inputRequests: { second: ask('second', 'b', 'Second number?') },
            requestState: `two:${JSON.stringify(inputResponses?.first ?? null)}`,
          });
        }
        return text(`${requestState.slice(4)} then ${JSON.stringify(inputResponses?.second ?? null)}`);
      },
    },
    {
      name: 'slow',
      description: 'Take about a second, reporting progress in five steps.',
      inputSchema: { type: 'object', properties: {} },
      call: async (_args, { progress }) => {
        for (let i = 1; i <= 5; i++) {
          await progress(i, 5, `step ${i}`);
          await sleep(200);
        }
        return text('done');
      },
    },
  ];
}
