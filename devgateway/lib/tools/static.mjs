// Tools declared in the configuration: their input schemas are served exactly as written (null, missing
// or malformed ones included) and their results returned as given, unchecked, so a client can be shown
// answers no well-behaved server would give. A tool without a result echoes its arguments as JSON.
import { json } from './results.mjs';

export function staticTools({ definitions }) {
  return definitions.map((t) => ({
    ...t,
    call: async (args) => (t.result !== undefined ? t.result : json(args ?? {})),
  }));
}
