#!/usr/bin/env node
// Starts the development gateway: node devgateway/server.mjs --config FILE [--port N] [--url-file FILE]
//
// Binds 127.0.0.1 only. Once listening it prints "listening <base URL>" as one line on standard output
// (and writes the bare base URL to --url-file when given); SIGTERM or SIGINT stop it cleanly.
import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { loadConfig, ConfigError } from './lib/config.mjs';
import { createGateway } from './lib/gateway.mjs';

function fail(message) {
  process.stderr.write(`devgateway: ${message}\n`);
  process.exit(1);
}

let opts;
try {
  ({ values: opts } = parseArgs({
    options: {
      config: { type: 'string' },
      port: { type: 'string', default: '0' },
      'url-file': { type: 'string' },
    },
  }));
} catch (err) {
  fail(err.message);
}
if (!opts.config) fail('usage: server.mjs --config FILE [--port N] [--url-file FILE]');
const port = Number(opts.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`invalid --port ${JSON.stringify(opts.port)}`);

let gateway;
try {
  gateway = await createGateway(loadConfig(opts.config));
  const url = await gateway.listen(port);
  if (opts['url-file']) {
    // Written whole under a temporary name, so a reader polling for the file never sees half a URL.
    fs.writeFileSync(`${opts['url-file']}.tmp`, `${url}\n`);
    fs.renameSync(`${opts['url-file']}.tmp`, opts['url-file']);
  }
  process.stdout.write(`listening ${url}\n`);
} catch (err) {
  fail(err instanceof ConfigError ? `config: ${err.message}` : err.message);
}

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await gateway.close();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
