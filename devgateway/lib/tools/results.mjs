// Small builders for tool results.

export const text = (...texts) => ({ content: texts.map((t) => ({ type: 'text', text: t })) });

export const json = (value) => text(JSON.stringify(value));

export const toolError = (message) => ({ isError: true, content: [{ type: 'text', text: message }] });

// A 1x1 transparent PNG: the smallest real image a client can decode.
export const tinyPng = {
  type: 'image',
  mimeType: 'image/png',
  data: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
};
