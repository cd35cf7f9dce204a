// The client of the `chat` server function: one message in, a stream of typed events out. It keeps
// nothing between calls; the conversation screen owns each call's lifetime.

import { EventSplitter } from './eventSplitter';
import { type ActionRecord, type MemoryRecord, idOf, isObject, toActionRecord, toMemoryRecord } from './records';

/** The mascot's look as the service reports it; the screen normalises it before drawing. */
export interface StreamLook {
  mode?: unknown;
  expression?: unknown;
}

export type ChatEvent =
  | { type: 'meta'; conversationId: string }
  | { type: 'look'; look: StreamLook }
  | { type: 'delta'; text: string }
  | { type: 'done'; messageId: string | null; provider: string | null; model: string | null }
  | { type: 'error'; message: string }
  | { type: 'action'; action: ActionRecord }
  | { type: 'memory'; memory: MemoryRecord }
  | { type: 'reverted'; id: string };

export interface StreamDecoder {
  decode(input: Uint8Array, options: { stream: boolean }): string;
}

export interface StreamChatInputs {
  /** The HTTP client; it must deliver the response body as a stream. */
  fetch: typeof globalThis.fetch;
  projectUrl: string;
  publishableKey: string;
  accessToken: string;
  /** Already trimmed by the caller. */
  message: string;
  conversationId?: string | null;
  client: string;
  signal?: AbortSignal;
  onEvent: (event: ChatEvent) => void;
  createDecoder?: () => StreamDecoder;
}

export const NO_DECODER_MESSAGE = 'TextDecoder가 없는 환경이에요. createDecoder를 넘겨주세요';

/** Raised for event data that is not what its event name promises. */
export class MalformedEventError extends Error {
  constructor(name: string, cause?: unknown) {
    super(`잘못된 채팅 이벤트예요: ${name}`, { cause });
    this.name = 'MalformedEventError';
  }
}

export async function streamChat(inputs: StreamChatInputs): Promise<void> {
  const { signal } = inputs;
  const response = await inputs.fetch(chatAddress(inputs.projectUrl), {
    method: 'POST',
    headers: {
      Authorization: `Bearer ${inputs.accessToken}`,
      apikey: inputs.publishableKey,
      'Content-Type': 'application/json',
      Accept: 'text/event-stream',
    },
    body: JSON.stringify({
      message: inputs.message,
      ...(inputs.conversationId ? { conversationId: inputs.conversationId } : {}),
      client: inputs.client,
    }),
    ...(signal ? { signal } : {}),
  });

  if (!response.ok || !response.body) {
    const text = await response.text().catch(() => '');
    signal?.throwIfAborted();
    inputs.onEvent({ type: 'error', message: refusalMessage(response.status, text) });
    return;
  }

  const decoder = makeDecoder(inputs.createDecoder);
  if (!decoder) {
    await response.body.cancel().catch(() => {});
    throw new Error(NO_DECODER_MESSAGE);
  }

  const reader = response.body.getReader();
  const splitter = new EventSplitter();
  let finished = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        finished = true;
        break;
      }
      for (const raw of splitter.push(decoder.decode(value, { stream: true }))) {
        // An abort may land between two events of one piece; nothing is delivered after it.
        signal?.throwIfAborted();
        const event = toChatEvent(raw.name, raw.data);
        if (event) inputs.onEvent(event);
      }
    }
  } finally {
    // Stop the server's stream too when the call ends early (malformed data, abort, a throwing callback).
    if (!finished) reader.cancel().catch(() => {});
    reader.releaseLock();
  }
  // Whatever is left in the splitter is an event without its closing blank line: it is not delivered.
}

function chatAddress(projectUrl: string): string {
  return `${projectUrl.replace(/\/+$/, '')}/functions/v1/chat`;
}

function makeDecoder(factory: (() => StreamDecoder) | undefined): StreamDecoder | null {
  if (factory) return factory();
  if (typeof globalThis.TextDecoder === 'function') return new globalThis.TextDecoder('utf-8');
  return null;
}

export function refusalMessage(status: number, body: string): string {
  let message = `요청 실패 (${status})`;
  try {
    const parsed: unknown = JSON.parse(body);
    if (isObject(parsed) && parsed.error !== undefined && parsed.error !== null) {
      message = typeof parsed.error === 'string' ? parsed.error : JSON.stringify(parsed.error);
    }
  } catch {
    // A body that is not JSON keeps the status line.
  }
  return message;
}

/**
 * Parses one event's data (every event's, so a broken stream fails loudly whatever it is called) and
 * types it. Names outside the vocabulary give null.
 */
export function toChatEvent(name: string, data: string): ChatEvent | null {
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch (cause) {
    throw new MalformedEventError(name, cause);
  }
  const fields = isObject(value) ? value : null;
  const fail = (): never => {
    throw new MalformedEventError(name);
  };
  switch (name) {
    case 'meta':
      return { type: 'meta', conversationId: idOf(fields?.conversationId) ?? fail() };
    case 'look':
      return { type: 'look', look: fields ?? fail() };
    case 'delta':
      return { type: 'delta', text: typeof fields?.text === 'string' ? fields.text : fail() };
    case 'done':
      return {
        type: 'done',
        messageId: idOf(fields?.messageId),
        provider: typeof fields?.provider === 'string' ? fields.provider : null,
        model: typeof fields?.model === 'string' ? fields.model : null,
      };
    case 'error':
      return { type: 'error', message: typeof fields?.message === 'string' ? fields.message : '' };
    case 'action':
      return { type: 'action', action: toActionRecord(value) ?? fail() };
    case 'memory':
      return { type: 'memory', memory: toMemoryRecord(value) ?? fail() };
    case 'reverted':
      return { type: 'reverted', id: idOf(fields?.id) ?? fail() };
    default:
      return null;
  }
}
