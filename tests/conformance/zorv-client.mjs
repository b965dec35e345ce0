#!/usr/bin/env node
// Makes zorv the client of one conformance scenario: zorv-client.mjs <scenario server URL>, with
// MCP_CONFORMANCE_SCENARIO (and, for some scenarios, MCP_CONFORMANCE_CONTEXT) set by the suite.
//
// zorv reaches MCP servers only through a gateway's registry, so this starts the development
// gateway's control plane in this process on 127.0.0.1 with one registered server, "conformance",
// whose url is the scenario's, and then runs the zorv command lines a user would type for what the
// scenario asks. Every command line, its output and its exit status are echoed, so the suite's
// stdout.txt and stderr.txt tell what zorv did.
//
// zorv chooses the protocol revision itself, from the server's answers, so the revision the suite
// asks for (MCP_CONFORMANCE_PROTOCOL_VERSION) only decides which server the scenario starts.
//
// The exit status is 0 when every command line ended as a user would expect of a working zorv (most
// of them succeed; a few, such as calling a tool that asks for an elicitation answer, fail by
// design), and 1 otherwise.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseConfig } from '../../devgateway/lib/config.mjs';
import { createGateway } from '../../devgateway/lib/gateway.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const zorv = process.env.ZORV_BINARY || path.join(root, 'build/zorv');
const SERVER = 'conformance';

// The schema the json-schema-2020-12-preservation scenario serves for json_schema_2020_12_tool and
// wants echoed back as the "schema" object of json_schema_echo. zorv never prints a schema, so the
// adapter passes it as a user would who read it in the server's documentation: what the scenario
// measures of zorv is that an object argument reaches the server as the same JSON.
const FOCAL_SCHEMA = {
  $schema: 'https://json-schema.org/draft/2020-12/schema',
  type: 'object',
  $defs: {
    address: {
      $anchor: 'addressDef',
      type: 'object',
      properties: { street: { type: 'string' }, city: { type: 'string' } },
    },
  },
  properties: {
    name: { type: 'string' },
    address: { $ref: '#/$defs/address' },
    contactMethod: { type: 'string', enum: ['phone', 'email'] },
    phone: { type: 'string' },
    email: { type: 'string' },
  },
  allOf: [{ anyOf: [{ required: ['phone'] }, { required: ['email'] }] }],
  if: { properties: { contactMethod: { const: 'phone' } }, required: ['contactMethod'] },
  then: { required: ['phone'] },
  else: { required: ['email'] },
  additionalProperties: false,
};

// A property name as zorv's flag name: camelCase and snake_case become kebab-case.
const flagName = (name) =>
  name
    .replace(/([a-z0-9])([A-Z])/g, '$1-$2')
    .replace(/_/g, '-')
    .toLowerCase();

// One tool call's arguments as zorv flags; a null argument is left out, as a user leaves out a flag.
function flags(args) {
  const out = [];
  for (const [name, value] of Object.entries(args ?? {})) {
    if (value === null || value === undefined) continue;
    const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
    out.push(`--${flagName(name)}=${text}`);
  }
  return out;
}

// A step is one zorv command line after the server's name. `fails` says why a working zorv ends it
// with status 1; `offered` calls every tool command zorv offers, with a value for each of its flags.
const list = { args: [] };
const scenarios = {
  initialize: [list],
  tools_call: [{ args: ['add_numbers', '--a', '5', '--b', '3'] }],
  'sse-retry': [{ args: ['test_reconnection'] }],
  'request-metadata': [list],
  'sep-2322-client-request-state': [
    { args: ['test_mrtr_echo_state'], fails: 'the tool asks for an elicitation answer, which a command line cannot give' },
    { args: ['test_mrtr_unrelated'] },
    { args: ['test_mrtr_no_state'], fails: 'the tool asks for an elicitation answer, which a command line cannot give' },
    { args: ['test_mrtr_no_result_type'] },
  ],
  'http-standard-headers': [{ args: ['test_headers'] }, { args: ['my-hyphenated-tool'] }],
  'http-custom-headers': (context) => context.toolCalls.map((call) => ({ args: [call.name, ...flags(call.arguments)] })),
  'http-invalid-tool-headers': [list, { offered: true }],
  'json-schema-ref-no-deref': [list, { args: ['lookup_user', '--help'] }],
  'json-schema-2020-12-preservation': [list, { args: ['json_schema_echo', `--schema=${JSON.stringify(FOCAL_SCHEMA)}`] }],
};

function run(args, env) {
  return new Promise((resolve) => {
    const child = spawn(zorv, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', (err) => resolve({ status: -1, stdout, stderr: `${stderr}${err.message}\n` }));
    child.on('close', (status) => resolve({ status, stdout, stderr }));
  });
}

// The tool commands zorv offers under the server, and each one's flags with their value types, read
// from its help as a user reads it.
async function offeredCalls(env) {
  const listing = await run([SERVER], env);
  const section = listing.stdout.split('Available Commands:')[1]?.split('\n\n')[0] ?? '';
  const commands = section
    .split('\n')
    .map((line) => line.trim().split(/\s+/)[0])
    .filter((name) => name && name !== 'help' && name !== 'completion');
  const calls = [];
  for (const command of commands) {
    const help = await run([SERVER, command, '--help'], env);
    const args = [command];
    const section = help.stdout.split('Flags:')[1] ?? '';
    for (const match of section.matchAll(/^\s+(?:-\w, )?--([\w-]+)(?: (\w+))?/gm)) {
      const [, name, type] = match;
      if (name === 'help') continue;
      const sample = !type ? 'true' : /^int/.test(type) ? '1' : /^float/.test(type) ? '1.5' : 'x';
      args.push(`--${name}=${sample}`);
    }
    calls.push({ args });
  }
  return calls;
}

async function main() {
  const url = process.argv[2];
  const scenario = process.env.MCP_CONFORMANCE_SCENARIO;
  if (!url || !scenario) {
    process.stderr.write('usage: MCP_CONFORMANCE_SCENARIO=<name> zorv-client.mjs <server URL>\n');
    return 2;
  }
  const context = process.env.MCP_CONFORMANCE_CONTEXT ? JSON.parse(process.env.MCP_CONFORMANCE_CONTEXT) : {};
  const table = scenarios[scenario] ?? [list];
  let steps = typeof table === 'function' ? table(context) : table;

  const config = parseConfig({ servers: [{ name: SERVER, description: `the ${scenario} scenario`, url }] });
  const gateway = await createGateway(config);
  const env = { ...process.env, TALU_ENDPOINT: await gateway.listen(0) };
  delete env.TALU_TOKEN;
  let status = 0;
  try {
    for (const step of steps) {
      for (const call of step.offered ? await offeredCalls(env) : [step]) {
        const args = [SERVER, ...call.args];
        const result = await run(args, env);
        // A server command given a word that is none of its tools shows the server's help, with
        // status 0: for a tool call that is a failure all the same.
        const isCall = call.args.length > 0 && !call.args.includes('--help');
        const missed = isCall && result.stdout.includes(`Usage:\n  zorv ${SERVER} [flags]`);
        const expected = call.fails ? 1 : 0;
        process.stdout.write(`$ zorv ${args.map((a) => JSON.stringify(a)).join(' ')}\n${result.stdout}`);
        process.stderr.write(`$ zorv ${args.join(' ')}\n${result.stderr}`);
        const note = call.fails ? ` (expected: ${call.fails})` : '';
        process.stdout.write(`[exit status ${result.status}${note}]\n`);
        if (result.status !== expected || missed) status = 1;
      }
    }
  } finally {
    await gateway.close();
  }
  return status;
}

process.exitCode = await main();
