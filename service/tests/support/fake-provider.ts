// A stand-in for a model provider that speaks the chat-completions protocol on a local socket. Each
// request is answered by the next script queued for its last user message, replaying the shapes the
// runtimes' documentation shows: OpenAI-style chunks with text deltas, tool calls whose arguments come
// in pieces, the usage chunk after the stop, error bodies, rate limits with retry-after, and the faults
// of a real network (a slow first byte, a cut connection, a chunk that is not JSON).

import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface Step {
  /** An object is sent as one chunk's JSON; a string is sent as the data line exactly. */
  data?: unknown;
  /** Bytes sent as they are, for framing that data lines cannot show. */
  raw?: string;
  delayMs?: number;
  /** Waits for this before the step is sent, so a test can see what arrived before it. */
  waitFor?: Promise<void>;
}

export interface Script {
  status?: number;
  headers?: Record<string, string>;
  /** The body of an answer that is not a stream. */
  body?: string;
  steps?: Step[];
  /** Destroys the connection after the steps instead of ending the answer. */
  cut?: boolean;
  /** Keeps the answer open after the steps until the client goes away. */
  hold?: boolean;
}

export interface Recorded {
  path: string | undefined;
  headers: IncomingMessage['headers'];
  body: {
    model: string;
    stream: boolean;
    stream_options?: { include_usage?: boolean };
    messages: { role: string; content: string }[];
    tools: { function: { name: string } }[];
  };
  /** Resolves when the client closed the connection before the answer ended. */
  abandoned: Promise<void>;
  wasAbandoned: () => boolean;
}

export interface FakeProvider {
  /** The base address, ending in /v1. */
  url: string;
  requests: Recorded[];
  /** Queues scripts for requests whose last user message is this text, used one per request. */
  answer(message: string, ...scripts: Script[]): void;
  stop(): Promise<void>;
}

export const MODEL = 'test-model-2026-01';
let created = 1_765_000_000;

/** One streamed chunk as OpenAI's chat completions send it. */
export function chunk(delta: Record<string, unknown>, finishReason: string | null = null, extra = {}) {
  return {
    id: 'chatcmpl-fake',
    object: 'chat.completion.chunk',
    created: created++,
    model: MODEL,
    system_fingerprint: 'fp_fake',
    choices: [{ index: 0, delta, logprobs: null, finish_reason: finishReason }],
    usage: null,
    ...extra,
  };
}

export const text = (content: string): Step => ({ data: chunk({ content }) });
export const start: Step = { data: chunk({ role: 'assistant', content: '', refusal: null }) };
export const stop = (reason = 'stop'): Step => ({ data: chunk({}, reason) });
export const usage = (prompt: number, completion: number): Step => ({
  data: {
    id: 'chatcmpl-fake',
    object: 'chat.completion.chunk',
    created: created++,
    model: MODEL,
    system_fingerprint: 'fp_fake',
    choices: [],
    usage: {
      prompt_tokens: prompt,
      completion_tokens: completion,
      total_tokens: prompt + completion,
      prompt_tokens_details: { cached_tokens: 0 },
      completion_tokens_details: { reasoning_tokens: 0 },
    },
  },
});
export const done: Step = { data: '[DONE]' };

/** A tool call as OpenAI streams it: id and name first, then the arguments in the given pieces. */
export function toolCall(index: number, id: string, name: string, pieces: string[]): Step[] {
  return [
    { data: chunk({ tool_calls: [{ index, id, type: 'function', function: { name, arguments: '' } }] }) },
    ...pieces.map((piece) => ({ data: chunk({ tool_calls: [{ index, function: { arguments: piece } }] }) })),
  ];
}

/** An error answer in OpenAI's shape. */
export function errorAnswer(status: number, message: string, type: string, code: string | null, headers = {}): Script {
  return {
    status,
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify({ error: { message, type, param: null, code } }),
  };
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

export async function startFakeProvider(): Promise<FakeProvider> {
  const queues = new Map<string, Script[]>();
  const requests: Recorded[] = [];

  async function play(script: Script, response: ServerResponse, gone: () => boolean) {
    if (script.body !== undefined) {
      response.writeHead(script.status ?? 200, script.headers ?? {});
      response.end(script.body);
      return;
    }
    response.writeHead(script.status ?? 200, {
      'content-type': 'text/event-stream',
      'cache-control': 'no-cache',
      ...script.headers,
    });
    // Each piece is handed to the socket before the next step, so a cut comes after what was sent.
    const write = (piece: string) => new Promise<void>((written) => response.write(piece, () => written()));
    for (const step of script.steps ?? []) {
      if (step.waitFor) await step.waitFor;
      if (step.delayMs) await sleep(step.delayMs);
      if (gone()) return;
      if (step.raw !== undefined) await write(step.raw);
      else await write(`data: ${typeof step.data === 'string' ? step.data : JSON.stringify(step.data)}\n\n`);
    }
    if (script.cut) response.socket?.destroy();
    else if (!script.hold) response.end();
  }

  const server: Server = createServer((request, response) => {
    let raw = '';
    request.setEncoding('utf8');
    request.on('data', (piece: string) => (raw += piece));
    request.on('end', () => {
      const body = JSON.parse(raw) as Recorded['body'];
      let abandoned = false;
      let markAbandoned = () => {};
      const recorded: Recorded = {
        path: request.url,
        headers: request.headers,
        body,
        abandoned: new Promise<void>((resolve) => (markAbandoned = resolve)),
        wasAbandoned: () => abandoned,
      };
      requests.push(recorded);
      response.on('close', () => {
        if (!response.writableFinished) {
          abandoned = true;
          markAbandoned();
        }
      });
      const last = [...body.messages].reverse().find((m) => m.role === 'user')?.content ?? '';
      const script = queues.get(last)?.shift();
      if (!script) {
        response.writeHead(500, { 'content-type': 'application/json' });
        response.end(JSON.stringify({ error: { message: `no script for ${last}`, type: 'test', code: null } }));
        return;
      }
      play(script, response, () => abandoned).catch(() => response.destroy());
    });
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/v1`,
    requests,
    answer(message, ...scripts) {
      queues.set(message, [...(queues.get(message) ?? []), ...scripts]);
    },
    stop: () =>
      new Promise<void>((stopped) => {
        server.closeAllConnections();
        server.close(() => stopped());
      }),
  };
}
