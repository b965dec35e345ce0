// Tools that between them show every input-schema shape and every kind of result a command-line client
// has to handle: scalar and list types, nested objects, required and optional properties, camelCase and
// snake_case names, back-quotes in descriptions, a list of allowed values (enum), a tool without an input
// schema, several content items, images, and tool-reported errors.
import { text, json, tinyPng } from './results.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function kitchenTools() {
  return [
    {
      name: 'echo',
      description: 'Return the `arguments` it was called with, as one JSON text.',
      inputSchema: {
        type: 'object',
        properties: {
          message: { type: 'string', description: 'Any text' },
          count: { type: 'integer', description: 'A whole number' },
          ratio: { type: 'number', description: 'A number with a fraction' },
          verbose: { type: 'boolean', description: 'A switch' },
          tags: { type: 'array', items: { type: 'string' }, description: 'A list of words' },
          options: { type: 'object', description: 'A nested object', properties: { depth: { type: 'integer' } } },
          maxResults: { type: 'integer', description: 'At most this many `results` (a camelCase name: the flag is --max-results)' },
          page_size: { type: 'integer', description: 'A snake_case name' },
          untyped: { description: 'A property without a type' },
        },
      },
      call: async (args) => json(args ?? {}),
    },
    {
      name: 'greet',
      description: 'Greet someone by name.\nThe second line of this description is only in the long help.',
      inputSchema: {
        type: 'object',
        properties: {
          name: { type: 'string', description: 'Who to greet' },
          greeting: {
            type: 'string',
            description: 'Word to greet with (default `Hello`)',
            enum: ['Hello', 'Hi', 'Good morning', "G'day"],
          },
          shout: { type: 'boolean', description: 'Use capital letters' },
        },
        required: ['name'],
      },
      call: async ({ name, greeting = 'Hello', shout = false }) => {
        const line = `${greeting}, ${name}!`;
        return text(shout ? line.toUpperCase() : line);
      },
    },
    {
      name: 'json',
      description: 'Answer with one JSON text: unsorted keys, an empty array, a `<` in a string and an integer beyond 2^53.',
      inputSchema: { type: 'object', properties: {} },
      // Written by hand: the member order and the big integer must reach the client exactly like this.
      call: async () => text('{"b":1,"a":[],"html":"<b>bold</b>","big":9007199254740993,"nested":{"z":null,"y":[true,1.5]}}'),
    },
    {
      name: 'multi',
      description: 'Answer with several items: a JSON text, an image and plain words.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => ({
        content: [{ type: 'text', text: '{"b":1,"a":[]}' }, tinyPng, { type: 'text', text: 'plain words' }],
      }),
    },
    {
      name: 'image',
      description: 'Answer with an image only.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => ({ content: [tinyPng] }),
    },
    {
      name: 'fail',
      description: 'Report a tool error with two text items.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => ({ isError: true, content: [{ type: 'text', text: 'first' }, { type: 'text', text: 'second' }] }),
    },
    {
      name: 'fail_image',
      description: 'Report a tool error whose only item is an image.',
      inputSchema: { type: 'object', properties: {} },
      call: async () => ({ isError: true, content: [tinyPng] }),
    },
    {
      name: 'no_schema',
      description: 'A tool that declares no input schema at all.',
      call: async (args) => text(`called with ${JSON.stringify(args ?? {})}`),
    },
    {
      name: 'slow',
      description: 'Send log notifications on the response stream, then answer.',
      inputSchema: {
        type: 'object',
        properties: {
          delayMs: { type: 'integer', description: 'Pause before each notice and before the answer' },
          notices: { type: 'integer', description: 'How many notices to send first' },
        },
      },
      call: async ({ delayMs = 50, notices = 2 } = {}, extra) => {
        for (let i = 1; i <= notices; i++) {
          await sleep(delayMs);
          await extra.sendNotification({ method: 'notifications/message', params: { level: 'info', data: `notice ${i}` } });
        }
        await sleep(delayMs);
        return text('done');
      },
    },
  ];
}
