// Reads and checks the gateway's JSON configuration.
//
// String values may name environment variables as ${NAME} or ${NAME:-default}, so one committed sample
// can point at a sandbox made at run time. A variable that is unset and has no default is an error
// rather than an empty string, because an empty sandbox path would quietly mean the working directory.
import fs from 'node:fs';
import path from 'node:path';

const TOOLSETS = new Set(['files', 'github', 'kitchen', 'static', 'rounds', 'asking', 'everything', 'tasks']);
const ERAS = new Set(['handshake', 'stateless', 'dual']);
const NAME = /^[a-z][a-z0-9-]*$/;

export class ConfigError extends Error {}

function expand(value, where, env) {
  if (typeof value === 'string') {
    return value.replace(/\$\{([A-Za-z_][A-Za-z0-9_]*)(?::-([^}]*))?\}/g, (_, name, fallback) => {
      const v = env[name];
      if (v !== undefined && v !== '') return v;
      if (fallback !== undefined) return fallback;
      throw new ConfigError(`${where}: environment variable ${name} is not set`);
    });
  }
  if (Array.isArray(value)) return value.map((v, i) => expand(v, `${where}[${i}]`, env));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, expand(v, `${where}.${k}`, env)]));
  }
  return value;
}

function check(cond, message) {
  if (!cond) throw new ConfigError(message);
}

const optString = (v, where) => check(v === undefined || typeof v === 'string', `${where} must be a string`);

// Returns { token, requestLog, managedTypes, servers } with defaults filled in. Relative paths
// (requestLog, sandbox) are taken relative to the configuration file.
export function parseConfig(raw, { baseDir = process.cwd(), env = process.env } = {}) {
  check(raw && typeof raw === 'object' && !Array.isArray(raw), 'config must be a JSON object');
  const c = expand(raw, 'config', env);
  optString(c.token, 'token');
  optString(c.requestLog, 'requestLog');
  check(c.managedTypes === undefined || (Array.isArray(c.managedTypes) && c.managedTypes.every((t) => typeof t === 'string')),
    'managedTypes must be a list of strings');
  check(Array.isArray(c.servers), 'servers must be a list');

  const seen = new Set();
  const servers = c.servers.map((s, i) => {
    const where = `servers[${i}]`;
    check(s && typeof s === 'object', `${where} must be an object`);
    check(typeof s.name === 'string' && NAME.test(s.name) && s.name.length <= 63,
      `${where}.name must match ^[a-z][a-z0-9-]*$ (1 to 63 characters)`);
    check(!seen.has(s.name), `${where}: server ${JSON.stringify(s.name)} is listed twice`);
    seen.add(s.name);
    optString(s.description, `${where}.description`);
    optString(s.url, `${where}.url`);
    check(s.enabled === undefined || typeof s.enabled === 'boolean', `${where}.enabled must be true or false`);
    const out = { name: s.name, description: s.description ?? '', enabled: s.enabled ?? true, url: s.url ?? '' };
    if (s.serve !== undefined) {
      const v = s.serve;
      const w = `${where}.serve`;
      check(v && typeof v === 'object', `${w} must be an object`);
      check(TOOLSETS.has(v.tools), `${w}.tools must be one of ${[...TOOLSETS].join(', ')}`);
      check(v.session === undefined || v.session === 'stateful' || v.session === 'stateless',
        `${w}.session must be "stateful" or "stateless"`);
      check(v.response === undefined || v.response === 'json' || v.response === 'sse', `${w}.response must be "json" or "sse"`);
      check(v.era === undefined || ERAS.has(v.era), `${w}.era must be one of ${[...ERAS].join(', ')}`);
      check(v.pageSize === undefined || (Number.isInteger(v.pageSize) && v.pageSize > 0), `${w}.pageSize must be a positive integer`);
      const era = v.era ?? 'handshake';
      check(era !== 'handshake' || (v.tools !== 'rounds' && v.tools !== 'asking' && v.pageSize === undefined),
        `${w}: the rounds and asking tools and pageSize need era "stateless" or "dual"`);
      check(era === 'handshake' || v.tools === 'rounds' || v.tools === 'asking' || v.tools === 'static' || v.tools === 'tasks',
        `${w}: era "${era}" serves only the rounds, asking, static and tasks tools`);
      check(v.tools !== 'tasks' || era === 'stateless', `${w}: the tasks tools need era "stateless"`);
      check(v.tools !== 'everything' || (v.session ?? 'stateful') === 'stateful',
        `${w}: the Everything server keeps sessions`);
      const serve = { tools: v.tools, era, stateful: (v.session ?? 'stateful') === 'stateful', json: (v.response ?? 'json') === 'json' };
      if (v.pageSize !== undefined) serve.pageSize = v.pageSize;
      if (v.tools === 'files') {
        check(typeof v.sandbox === 'string' && v.sandbox !== '', `${w}.sandbox must name a directory`);
        serve.sandbox = path.resolve(baseDir, v.sandbox);
      }
      if (v.tools === 'static') {
        check(Array.isArray(v.definitions), `${w}.definitions must be a list of tools`);
        v.definitions.forEach((t, j) => {
          check(t && typeof t === 'object' && typeof t.name === 'string', `${w}.definitions[${j}].name must be a string`);
        });
        serve.definitions = v.definitions;
      }
      out.serve = serve;
    }
    return out;
  });

  return {
    token: c.token || '',
    requestLog: c.requestLog ? path.resolve(baseDir, c.requestLog) : '',
    managedTypes: c.managedTypes ?? [],
    servers,
  };
}

export function loadConfig(file, env = process.env) {
  let raw;
  try {
    raw = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    throw new ConfigError(`reading ${file}: ${err.message}`);
  }
  return parseConfig(raw, { baseDir: path.dirname(path.resolve(file)), env });
}
