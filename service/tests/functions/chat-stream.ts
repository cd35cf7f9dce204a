// Posts one message to the chat function exactly as the conversation screen does, and reads the
// server-sent events as they arrive.

export interface StreamEvent {
  name: string;
  data: Record<string, unknown>;
}

export interface ChatAnswer {
  status: number;
  contentType: string | null;
  /** The JSON body of a refused request. */
  body: unknown;
  events: StreamEvent[];
  text: string;
}

export function chatRequest(
  url: string,
  token: string | null,
  body: unknown,
  signal?: AbortSignal,
  key = 'sb_publishable_neugeut_local',
): Promise<Response> {
  const headers: Record<string, string> = { apikey: key, 'Content-Type': 'application/json', Accept: 'text/event-stream' };
  if (token) headers.Authorization = `Bearer ${token}`;
  return fetch(`${url}/functions/v1/chat`, {
    method: 'POST',
    headers,
    body: typeof body === 'string' ? body : JSON.stringify(body),
    signal,
  });
}

/** Splits the body into events; onEvent may stop the reading by answering true. */
export async function readEvents(
  response: Response,
  onEvent?: (event: StreamEvent) => boolean | void,
): Promise<StreamEvent[]> {
  const events: StreamEvent[] = [];
  const reader = response.body!.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += decoder.decode(value, { stream: true });
    let end: number;
    while ((end = buffer.indexOf('\n\n')) >= 0) {
      const block = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      const name = /^event: (.*)$/m.exec(block)?.[1] ?? 'message';
      const data = /^data: (.*)$/m.exec(block)?.[1];
      if (data === undefined) continue;
      const event = { name, data: JSON.parse(data) as Record<string, unknown> };
      events.push(event);
      if (onEvent?.(event)) {
        await reader.cancel();
        return events;
      }
    }
  }
  return events;
}

export async function chat(
  url: string,
  token: string | null,
  message: string,
  conversationId?: string,
): Promise<ChatAnswer> {
  const response = await chatRequest(url, token, {
    message,
    ...(conversationId ? { conversationId } : {}),
    client: 'desktop',
  });
  const contentType = response.headers.get('content-type');
  if (!response.ok) return { status: response.status, contentType, body: await response.json(), events: [], text: '' };
  const events = await readEvents(response);
  const text = events
    .filter((e) => e.name === 'delta')
    .map((e) => e.data.text as string)
    .join('');
  return { status: response.status, contentType, body: null, events, text };
}

export const eventsNamed = (answer: ChatAnswer, name: string) =>
  answer.events.filter((e) => e.name === name).map((e) => e.data);
