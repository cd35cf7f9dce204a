// @vitest-environment node
// The client runs against a real HTTP server on loopback: each test scripts what the server sends.

import { type IncomingMessage, type ServerResponse, createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { type ChatEvent, NO_DECODER_MESSAGE, type StreamChatInputs, streamChat } from './chatStream';

interface Received {
  method: string;
  url: string;
  headers: IncomingMessage['headers'];
  body: unknown;
}

type Handler = (res: ServerResponse, received: Received) => unknown;

let handler: Handler = (res) => res.end();
let received: Received | null = null;
let closed: Promise<void> = Promise.resolve();
const server = createServer((req, res) => {
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk: string) => (body += chunk));
  req.on('end', () => {
    received = { method: req.method ?? '', url: req.url ?? '', headers: req.headers, body: JSON.parse(body) };
    closed = new Promise((resolve) => res.on('close', resolve));
    void handler(res, received);
  });
});
let projectUrl = '';

beforeAll(async () => {
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  projectUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

function sse(res: ServerResponse): ServerResponse {
  res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-cache' });
  res.flushHeaders();
  return res;
}

async function run(overrides: Partial<StreamChatInputs> = {}): Promise<ChatEvent[]> {
  const events: ChatEvent[] = [];
  await streamChat({
    fetch: globalThis.fetch,
    projectUrl,
    publishableKey: 'sb_publishable_test',
    accessToken: 'token-1',
    message: '안녕',
    client: 'desktop',
    onEvent: (event) => events.push(event),
    ...overrides,
  });
  return events;
}

describe('streamChat request', () => {
  it.each([
    { conversationId: 'c-9', body: { message: '안녕', conversationId: 'c-9', client: 'desktop' } },
    { conversationId: null, body: { message: '안녕', client: 'desktop' } },
  ])('posts the message with conversation $conversationId', async ({ conversationId, body }) => {
    handler = (res) => sse(res).end();
    await run({ conversationId });
    expect(received).toMatchObject({
      method: 'POST',
      url: '/functions/v1/chat',
      headers: {
        authorization: 'Bearer token-1',
        apikey: 'sb_publishable_test',
        'content-type': 'application/json',
        accept: 'text/event-stream',
      },
      body,
    });
  });
});

describe('streamChat events', () => {
  it('delivers every typed event in order and drops unknown names', async () => {
    const action = {
      id: 'a1',
      message_id: 'm1',
      kind: 'ledger_entry',
      summary: '점심 9,000원',
      status: 'pending',
      expires_at: '2030-01-01T00:00:00Z',
      auto: false,
      decided_at: null,
    };
    handler = (res) =>
      sse(res).end(
        [
          'event: meta\ndata: {"conversationId":"c1"}',
          'event: look\ndata: {"mode":"serious","expression":"worried"}',
          'event: ping\ndata: {"t":1}',
          'data: {"text":"default name"}',
          'event: delta\ndata: {"text":"안녕"}',
          `event: action\ndata: ${JSON.stringify(action)}`,
          'event: memory\ndata: {"id":"r1","content":"매운 거 좋아함","message_id":"m1"}',
          'event: reverted\ndata: {"id":"a0"}',
          'event: error\ndata: {"message":"model down"}',
          'event: done\ndata: {"messageId":"m1","provider":"solar","model":"solar-pro"}',
        ].join('\n\n') + '\n\n',
      );
    expect(await run()).toEqual([
      { type: 'meta', conversationId: 'c1' },
      { type: 'look', look: { mode: 'serious', expression: 'worried' } },
      { type: 'delta', text: '안녕' },
      { type: 'action', action },
      { type: 'memory', memory: { id: 'r1', content: '매운 거 좋아함', message_id: 'm1' } },
      { type: 'reverted', id: 'a0' },
      { type: 'error', message: 'model down' },
      { type: 'done', messageId: 'm1', provider: 'solar', model: 'solar-pro' },
    ]);
  });

  it('decodes a character split between two pieces, and each event arrives before the next piece', async () => {
    const bytes = Buffer.from('event: delta\ndata: {"text":"가나"}\n\n', 'utf8');
    const cut = bytes.indexOf(Buffer.from('나')) + 1; // inside the three bytes of 나
    let release: () => void = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    const first = Buffer.concat([Buffer.from('event: delta\ndata: {"text":"1"}\n\n'), bytes.subarray(0, cut)]);
    handler = async (res) => {
      sse(res).write(first);
      await released;
      res.end(bytes.subarray(cut));
    };
    const seen: ChatEvent[] = [];
    await run({
      onEvent: (event) => {
        seen.push(event);
        release();
      },
    });
    expect(seen).toEqual([
      { type: 'delta', text: '1' },
      { type: 'delta', text: '가나' },
    ]);
  });

  it('stops at data that is not JSON, after delivering what came before, whatever the name', async () => {
    for (const name of ['delta', 'ping']) {
      handler = (res) => sse(res).end(`event: delta\ndata: {"text":"a"}\n\nevent: ${name}\ndata: {oops\n\n`);
      const events: ChatEvent[] = [];
      await expect(run({ onEvent: (event) => events.push(event) })).rejects.toThrow(/잘못된 채팅 이벤트/);
      expect(events).toEqual([{ type: 'delta', text: 'a' }]);
    }
  });

  it('rejects vocabulary events whose data lacks their fields', async () => {
    handler = (res) => sse(res).end('event: delta\ndata: {"txt":"a"}\n\n');
    await expect(run()).rejects.toThrow(/잘못된 채팅 이벤트예요: delta/);
  });

  it('does not deliver an event the stream ended in the middle of', async () => {
    handler = (res) => sse(res).end('event: delta\ndata: {"text":"a"}\n\nevent: done\ndata: {}\n');
    expect(await run()).toEqual([{ type: 'delta', text: 'a' }]);
  });
});

describe('streamChat refusals and failures', () => {
  it.each([
    { status: 401, body: '{"error":"토큰이 만료됐어요"}', message: '토큰이 만료됐어요' },
    { status: 502, body: '', message: '요청 실패 (502)' },
    { status: 500, body: '<html>oops</html>', message: '요청 실패 (500)' },
    { status: 400, body: '{"error":null,"message":"x"}', message: '요청 실패 (400)' },
    { status: 204, body: '', message: '요청 실패 (204)' },
  ])('status $status with body "$body" gives one error event', async ({ status, body, message }) => {
    handler = (res) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(body);
    };
    expect(await run()).toEqual([{ type: 'error', message }]);
  });

  it('raises on a network failure', async () => {
    await expect(run({ projectUrl: 'http://127.0.0.1:1' })).rejects.toThrow();
  });

  it('raises when the connection is lost while reading', async () => {
    handler = (res) => {
      sse(res).write('event: delta\ndata: {"text":"a"}\n\n');
      setImmediate(() => res.socket?.destroy());
    };
    const events: ChatEvent[] = [];
    await expect(run({ onEvent: (event) => events.push(event) })).rejects.toThrow();
    expect(events).toEqual([{ type: 'delta', text: 'a' }]);
  });

  it('an abort ends the call with the abort failure, stops the request and delivers nothing more', async () => {
    const controller = new AbortController();
    handler = (res) => {
      sse(res).write('event: delta\ndata: {"text":"a"}\n\nevent: delta\ndata: {"text":"b"}\n\n');
    };
    const events: ChatEvent[] = [];
    const call = run({
      signal: controller.signal,
      onEvent: (event) => {
        events.push(event);
        controller.abort();
      },
    });
    await expect(call).rejects.toMatchObject({ name: 'AbortError' });
    expect(events).toEqual([{ type: 'delta', text: 'a' }]);
    await closed; // the server sees the connection go
  });

  it('uses the given decoder factory, and raises without any decoder', async () => {
    handler = (res) => sse(res).end('event: delta\ndata: {"text":"a"}\n\n');
    vi.stubGlobal('TextDecoder', undefined);
    try {
      await expect(run()).rejects.toThrow(NO_DECODER_MESSAGE);
      const decoded: number[] = [];
      const createDecoder = () => ({
        decode: (input: Uint8Array) => {
          decoded.push(input.length);
          return Buffer.from(input).toString('latin1');
        },
      });
      expect(await run({ createDecoder })).toEqual([{ type: 'delta', text: 'a' }]);
      expect(decoded.length).toBeGreaterThan(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
