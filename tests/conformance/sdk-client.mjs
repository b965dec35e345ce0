#!/usr/bin/env node
// The MCP TypeScript SDK's client doing what zorv-client.mjs has zorv do, scenario by scenario, so
// the two can be compared: sdk-client.mjs <scenario server URL>, with MCP_CONFORMANCE_SCENARIO,
// MCP_CONFORMANCE_PROTOCOL_VERSION and MCP_CONFORMANCE_CONTEXT set by the suite. A library can
// answer an elicitation where a command line cannot, so this one does (accepting, confirmed).
import { Client, StreamableHTTPClientTransport } from '@modelcontextprotocol/client';

// A value of each JSON Schema type, for calling a tool whose arguments the scenario leaves open.
const samples = { string: 'x', integer: 1, number: 1.5, boolean: true, array: ['x'], object: {} };
const sampleArguments = (schema) =>
  Object.fromEntries(Object.entries(schema?.properties ?? {}).map(([k, p]) => [k, samples[p.type] ?? 'x']));

const scenarios = {
  tools_call: [{ name: 'add_numbers', arguments: { a: 5, b: 3 } }],
  'sse-retry': [{ name: 'test_reconnection' }],
  'sep-2322-client-request-state': [
    { name: 'test_mrtr_echo_state' },
    { name: 'test_mrtr_unrelated' },
    { name: 'test_mrtr_no_state' },
    { name: 'test_mrtr_no_result_type' },
  ],
  'http-standard-headers': [{ name: 'test_headers' }, { name: 'my-hyphenated-tool' }],
  'http-custom-headers': (tools, context) => context.toolCalls,
  'http-invalid-tool-headers': (tools) => tools.map((t) => ({ name: t.name, arguments: sampleArguments(t.inputSchema) })),
  'json-schema-2020-12-preservation': (tools) => [
    { name: 'json_schema_echo', arguments: { schema: tools.find((t) => t.name === 'json_schema_2020_12_tool').inputSchema } },
  ],
};

async function main() {
  const url = process.argv[2];
  const scenario = process.env.MCP_CONFORMANCE_SCENARIO;
  const version = process.env.MCP_CONFORMANCE_PROTOCOL_VERSION;
  const context = process.env.MCP_CONFORMANCE_CONTEXT ? JSON.parse(process.env.MCP_CONFORMANCE_CONTEXT) : {};
  const client = new Client(
    { name: 'zorv-conformance-sdk-client', version: '1.0.0' },
    {
      capabilities: { elicitation: {} },
      versionNegotiation: { mode: version === '2026-07-28' ? { pin: version } : 'legacy' },
    },
  );
  client.setRequestHandler('elicitation/create', async () => ({ action: 'accept', content: { confirmed: true } }));
  await client.connect(new StreamableHTTPClientTransport(new URL(url)));
  let status = 0;
  try {
    const { tools } = await client.listTools();
    console.log(`tools: ${tools.map((t) => t.name).join(', ')}`);
    const plan = scenarios[scenario] ?? [];
    for (const call of typeof plan === 'function' ? plan(tools, context) : plan) {
      try {
        const result = await client.callTool({ name: call.name, arguments: call.arguments ?? {} });
        console.log(`${call.name}: ${JSON.stringify(result)}`);
      } catch (err) {
        console.error(`${call.name}: ${err.message}`);
        if (scenario !== 'http-invalid-tool-headers') status = 1;
      }
    }
  } finally {
    await client.close();
  }
  return status;
}

try {
  process.exitCode = await main();
} catch (err) {
  console.error(err);
  process.exitCode = 1;
}
