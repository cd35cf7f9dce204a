// 느긋이 on a model provider: the chat function against a fake provider on a local socket, read with the
// conversation screen's own stream client. Each case checks the events, what is stored (messages,
// pending actions, records) and the call's llm_calls row.

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { type ChatEvent, streamChat } from '../../../ui/assistant/chatStream';
import {
  done,
  errorAnswer,
  type FakeProvider,
  MODEL,
  start,
  startFakeProvider,
  type Step,
  stop,
  text,
  toolCall,
  usage,
} from '../support/fake-provider';
import { memoryOf, PUBLISHABLE_KEY, type RunningService, signedUpClient, startService } from '../support/service';

const KEY = 'sk-test-secret-4f1c2a';
const dayKey = (offsetDays = 0) => new Date(Date.now() + 9 * 3600_000 + offsetDays * 86400_000).toISOString().slice(0, 10);

let fake: FakeProvider;
let service: RunningService;

beforeAll(async () => {
  fake = await startFakeProvider();
  service = await startService({
    args: ['--llm-url', fake.url, '--llm-model', 'test-model', '--llm-price', 'test-model=2:8'],
    env: { NEUGEUT_LLM_KEY: KEY },
  });
});
afterAll(async () => {
  await service?.stop();
  await fake?.stop();
});

async function account(target = service) {
  const signed = await signedUpClient(target);
  const token = (await signed.client.auth.getSession()).data.session!.access_token;
  return { ...signed, token };
}

interface Talk {
  conversationId?: string;
  signal?: AbortSignal;
  onEvent?: (event: ChatEvent) => void;
  target?: RunningService;
}

async function talk(token: string, message: string, options: Talk = {}): Promise<ChatEvent[]> {
  const events: ChatEvent[] = [];
  await streamChat({
    fetch,
    projectUrl: (options.target ?? service).url,
    publishableKey: PUBLISHABLE_KEY,
    accessToken: token,
    message,
    conversationId: options.conversationId ?? null,
    client: 'desktop',
    signal: options.signal,
    onEvent: (event) => {
      events.push(event);
      options.onEvent?.(event);
    },
  });
  return events;
}

const textOf = (events: ChatEvent[]) =>
  events.flatMap((e) => (e.type === 'delta' ? [e.text] : [])).join('');
const kinds = (events: ChatEvent[]) => [...new Set(events.map((e) => e.type))];
const of = <T extends ChatEvent['type']>(events: ChatEvent[], type: T) =>
  events.filter((e): e is Extract<ChatEvent, { type: T }> => e.type === type);

const CALL_COLUMNS = 'provider, model, feature, client, status, input_tokens, output_tokens, cost_usd';

describe('a reply from the model', () => {
  it('streams the text as the provider sends it, with the look it asked for, and logs the call with its cost', async () => {
    const { client, token, userId } = await account();
    await client.from('profiles').update({ nickname: '민수', honorific: 'hyung' }).eq('id', userId);
    await client.from('memories').insert({ content: '고수 못 먹음', source: 'manual' });
    let release = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    fake.answer('안녕', {
      steps: [start, text('[look:casual/'), text('praise] 민수야, '), { ...text('잘 지냈어?'), waitFor: released }, stop(), usage(812, 31), done],
    });

    // The rest of the reply is held back by the provider until the first part has reached the client:
    // the service passes text on as it comes instead of collecting the reply.
    let seen = '';
    const events = await talk(token, '안녕', {
      onEvent: (event) => {
        if (event.type !== 'delta') return;
        seen += event.text;
        if (seen === '민수야, ') release();
      },
    });

    expect(kinds(events)).toEqual(['meta', 'look', 'delta', 'done']);
    expect(of(events, 'look')[0]!.look).toEqual({ mode: 'casual', expression: 'praise' });
    expect(textOf(events)).toBe('민수야, 잘 지냈어?');
    const [finished] = of(events, 'done');
    expect(finished).toMatchObject({ provider: 'local-llm', model: MODEL });

    const [request] = fake.requests.slice(-1);
    expect(request!.path).toBe('/v1/chat/completions');
    expect(request!.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(request!.body).toMatchObject({ model: 'test-model', stream: true, stream_options: { include_usage: true } });
    expect(request!.body.tools.map((t) => t.function.name)).toContain('record_money');
    const system = request!.body.messages[0]!;
    expect(system.role).toBe('system');
    for (const said of ['느긋이형', '민수야', dayKey(), '고수 못 먹음', '[look:'])
      expect(system.content).toContain(said);
    expect(request!.body.messages.at(-1)).toEqual({ role: 'user', content: '안녕' });

    const { data: messages } = await client.from('messages').select('role, content, mode, expression, provider, model').order('created_at');
    expect(messages).toEqual([
      { role: 'user', content: '안녕', mode: null, expression: null, provider: null, model: null },
      { role: 'assistant', content: '민수야, 잘 지냈어?', mode: 'casual', expression: 'praise', provider: 'local-llm', model: MODEL },
    ]);
    const { data: calls } = await client.from('llm_calls').select(CALL_COLUMNS);
    expect(calls).toEqual([
      { provider: 'local-llm', model: MODEL, feature: 'chat', client: 'desktop', status: 'ok', input_tokens: 812, output_tokens: 31,
        cost_usd: expect.closeTo((812 * 2 + 31 * 8) / 1e6, 12) },
    ]);

    // The next turn carries the conversation so far, and what the user's records answer.
    await client.from('ledger_entries').insert({ kind: 'expense', amount_krw: 12300, category: '교통', occurred_on: dayKey() });
    fake.answer('이번 달 얼마 썼어?', { steps: [start, text('[look:serious/default]이번 달은 12,300원 썼어'), stop(), usage(900, 12), done] });
    const conversationId = of(events, 'meta')[0]!.conversationId;
    const second = await talk(token, '이번 달 얼마 썼어?', { conversationId });
    expect(of(second, 'look')[0]!.look).toEqual({ mode: 'serious', expression: 'default' });
    const followUp = fake.requests.at(-1)!.body.messages;
    expect(followUp.slice(1)).toEqual([
      { role: 'user', content: '안녕' },
      { role: 'assistant', content: '민수야, 잘 지냈어?' },
      { role: 'user', content: '이번 달 얼마 썼어?' },
    ]);
    expect(followUp[0]!.content).toContain('이번 달 지출은 12,300원이야.');
    expect(service.errorOutput()).not.toContain(KEY);
  });

  it('makes a tool call split over five chunks the pending action the local writer would propose', async () => {
    const { client, token } = await account();
    fake.answer('점심 9천원', {
      steps: [
        start,
        text('[look:casual/default]점심 9,000원, 가계부에 적어 둘까?'),
        ...toolCall(0, 'call_lunch', 'record_money', ['{"kind":"exp', 'ense","amount_kr', 'w":9000,"categ', 'ory":"식비","memo":"점', '심"}']),
        stop('tool_calls'),
        usage(950, 44),
        done,
      ],
    });
    const events = await talk(token, '점심 9천원');
    expect(kinds(events)).toEqual(['meta', 'look', 'delta', 'action', 'done']);
    const [action] = of(events, 'action');
    const [month, day] = dayKey().slice(5).split('-').map(Number);
    expect(action!.action).toMatchObject({
      kind: 'ledger_entry',
      status: 'pending',
      auto: false,
      summary: `가계부 지출 9,000원 · 식비\n점심 · ${month}월 ${day}일`,
      message_id: of(events, 'done')[0]!.messageId,
    });
    expect(textOf(events)).toBe('점심 9,000원, 가계부에 적어 둘까?');

    expect((await client.rpc('apply_pending_action', { p_id: action!.action.id })).data).toMatchObject({ status: 'applied' });
    const { data: entries } = await client.from('ledger_entries').select('kind, amount_krw, category, memo, occurred_on, source');
    expect(entries).toEqual([{ kind: 'expense', amount_krw: 9000, category: '식비', memo: '점심', occurred_on: dayKey(), source: 'chat' }]);
  });

  it('keeps two tool calls of one reply at once with autosave on, and turns a bad one into no record', async () => {
    const { client, token, userId } = await account();
    await client.from('profiles').update({ autosave: true }).eq('id', userId);
    fake.answer('김치찌개 먹고 9천원 냈어', {
      steps: [
        start,
        text('[look:casual/praise]맛있었겠다, 다 적어 놨어'),
        ...toolCall(0, 'call_meal', 'record_meal', ['{"meal":"점심","name":"김치찌개"}']),
        ...toolCall(1, 'call_money', 'record_money', ['{"kind":"expense",', '"amount_krw":9000,"memo":"김치찌개"}']),
        ...toolCall(2, 'call_bad', 'record_money', ['{"kind":"expense","amount_krw":-5000}']),
        stop('tool_calls'),
        usage(1000, 80),
        done,
      ],
    });
    const events = await talk(token, '김치찌개 먹고 9천원 냈어');
    expect(of(events, 'action').map((e) => [e.action.kind, e.action.status, e.action.auto])).toEqual([
      ['meal_log', 'applied', true],
      ['ledger_entry', 'applied', true],
    ]);
    expect(textOf(events)).toBe('맛있었겠다, 다 적어 놨어\n기록 하나는 내용이 이상해서 못 만들었어. 한 번만 다시 말해 줘');
    expect((await client.from('meal_logs').select('name, kcal')).data).toEqual([{ name: '점심 김치찌개', kcal: 420 }]);
    expect((await client.from('ledger_entries').select('amount_krw, category')).data).toEqual([{ amount_krw: 9000, category: '식비' }]);
    expect((await client.from('pending_actions').select('id')).data).toHaveLength(2);
    // The log comes through its own pipe, so it may arrive after the stream's end.
    await vi.waitFor(() => expect(service.errorOutput()).toContain('amount_krw is out of range'), { timeout: 10_000 });
  });

  it('skips a chunk that is not JSON and goes on', async () => {
    const { token } = await account();
    fake.answer('깨진 조각', {
      steps: [start, text('하나'), { raw: 'data: {"choices":[{"delta":{"content":"깨진\n\n' }, text('둘'), stop(), usage(10, 3), done],
    });
    const events = await talk(token, '깨진 조각');
    expect(textOf(events)).toBe('하나둘');
    expect(of(events, 'done')).toHaveLength(1);
    await vi.waitFor(() => expect(service.errorOutput()).toContain('not JSON'), { timeout: 10_000 });
  });

  it('keeps a reply with U+0000 whole, the character shown and stored as a replacement mark', async () => {
    const { client, token } = await account();
    fake.answer('영 문자', { steps: [start, text('앞\u0000뒤'), text(' 끝'), stop(), usage(10, 3), done] });
    const events = await talk(token, '영 문자');
    expect(textOf(events)).toBe('앞\uFFFD뒤 끝');
    const { data } = await client.from('messages').select('content').eq('role', 'assistant');
    expect(data).toEqual([{ content: '앞\uFFFD뒤 끝' }]);
  });

  it('reads a whole completion from a provider that ignores the stream asked for', async () => {
    const { client, token } = await account();
    const completion = {
      id: 'chatcmpl-fake',
      object: 'chat.completion',
      created: 1_765_000_000,
      model: MODEL,
      choices: [
        {
          index: 0,
          message: {
            role: 'assistant',
            content: '[look:casual/default]택시 12,000원, 적어 둘까?',
            tool_calls: [
              { id: 'call_taxi', type: 'function', function: { name: 'record_money', arguments: '{"kind":"expense","amount_krw":12000,"category":"교통","memo":"택시"}' } },
            ],
          },
          finish_reason: 'tool_calls',
        },
      ],
      usage: { prompt_tokens: 700, completion_tokens: 40, total_tokens: 740 },
    };
    fake.answer('택시 만2천원', { headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(completion) });
    const events = await talk(token, '택시 만2천원');
    expect(kinds(events)).toEqual(['meta', 'look', 'delta', 'action', 'done']);
    expect(textOf(events)).toBe('택시 12,000원, 적어 둘까?');
    expect(of(events, 'action')[0]!.action).toMatchObject({ kind: 'ledger_entry', status: 'pending' });
    const { data: calls } = await client.from('llm_calls').select('status, input_tokens, output_tokens');
    expect(calls).toEqual([{ status: 'ok', input_tokens: 700, output_tokens: 40 }]);

    // A whole answer that is not a completion is a failed reply, not an empty one.
    fake.answer('이상한 답', { headers: { 'content-type': 'application/json' }, body: JSON.stringify({ object: 'list', data: [] }) });
    const odd = await talk(token, '이상한 답');
    expect(kinds(odd)).toContain('error');
    expect(of(odd, 'done')).toHaveLength(0);
  });
});

describe('when the provider fails', () => {
  it('waits out a short rate limit once, and logs both calls', async () => {
    const { client, token } = await account();
    const limit = 'Rate limit reached for test-model on requests per min (RPM): Limit 3, Used 3, Requested 1.';
    fake.answer(
      '잠깐만',
      errorAnswer(429, limit, 'requests', 'rate_limit_exceeded', { 'retry-after': '1' }),
      { steps: [start, text('[look:casual/default]이제 됐다'), stop(), usage(20, 4), done] },
    );
    const events = await talk(token, '잠깐만');
    expect(textOf(events)).toBe('이제 됐다');
    expect(of(events, 'done')).toHaveLength(1);
    const { data: calls } = await client.from('llm_calls').select(`${CALL_COLUMNS}`).order('id');
    expect(calls!.map((c) => [c.status, c.input_tokens, c.cost_usd])).toEqual([
      ['error', 0, 0],
      ['ok', 20, expect.closeTo((20 * 2 + 4 * 8) / 1e6, 12)],
    ]);
  });

  it.each([
    { name: 'a long rate limit', say: '바빠?', status: 429,
      answer: errorAnswer(429, 'Rate limit reached', 'requests', 'rate_limit_exceeded', { 'retry-after': '30' }) },
    { name: 'a server error that names the key', say: '고장?', status: 500,
      answer: errorAnswer(500, `Incorrect API key provided: ${KEY}.`, 'server_error', null) },
  ])('ends the reply with an error on $name before any text, keeping the question', async ({ say, status, answer }) => {
    const { client, token } = await account();
    fake.answer(say, answer);
    const events = await talk(token, say);
    expect(events.map((e) => e.type)).toEqual(['meta', 'error']);
    expect((await client.from('messages').select('role, content')).data).toEqual([{ role: 'user', content: say }]);
    expect((await client.from('llm_calls').select(CALL_COLUMNS)).data).toEqual([
      { provider: 'local-llm', model: 'test-model', feature: 'chat', client: 'desktop', status: 'error', input_tokens: 0, output_tokens: 0, cost_usd: 0 },
    ]);
    // The provider's own message is logged, with the key taken out of it.
    await vi.waitFor(() => expect(service.errorOutput()).toContain(`answered ${status}`), { timeout: 10_000 });
    expect(service.errorOutput()).not.toContain(KEY);
    if (status === 500) expect(service.errorOutput()).toContain('Incorrect API key provided: [key]');
  });

  it('keeps what was said when the connection is cut mid-reply', async () => {
    const { client, token } = await account();
    fake.answer('이번 달 어때', {
      steps: [start, text('[look:serious/worried]이번 달은 '), text('조금 아껴야')],
      cut: true,
    });
    const events = await talk(token, '이번 달 어때');
    expect(kinds(events)).toEqual(['meta', 'look', 'delta', 'error']);
    expect(textOf(events)).toBe('이번 달은 조금 아껴야');
    const { data: messages } = await client.from('messages').select('role, content, mode, expression').order('created_at');
    expect(messages).toEqual([
      { role: 'user', content: '이번 달 어때', mode: null, expression: null },
      { role: 'assistant', content: '이번 달은 조금 아껴야', mode: 'serious', expression: 'worried' },
    ]);
    const { data: calls } = await client.from('llm_calls').select(CALL_COLUMNS);
    expect(calls).toHaveLength(1);
    // No usage came, so the tokens are estimated from what was sent and written.
    expect(calls![0]).toMatchObject({ status: 'error', model: MODEL });
    expect(calls![0]!.input_tokens).toBeGreaterThan(100);
    expect(calls![0]!.output_tokens).toBeGreaterThan(0);
    expect(calls![0]!.cost_usd).toBeGreaterThan(0);
  });

  it('waits for a slow first chunk without holding up other requests', async () => {
    const { client, token } = await account();
    let release = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    fake.answer('천천히', { steps: [{ ...start, waitFor: released, delayMs: 1200 }, text('늦었지'), stop(), usage(30, 3), done] });
    const reply = talk(token, '천천히');
    // While the model is still silent, the service answers a read; only then does the model speak.
    await vi.waitFor(() => expect(fake.requests.at(-1)!.body.messages.at(-1)!.content).toBe('천천히'), {
      timeout: 10_000,
    });
    const read = await client.from('conversations').select('id');
    expect(read.error).toBeNull();
    release();
    const events = await reply;
    expect(textOf(events)).toBe('늦었지');
    const { data: calls } = await client.from('llm_calls').select('status, latency_ms');
    expect(calls![0]!.status).toBe('ok');
    expect(calls![0]!.latency_ms).toBeGreaterThanOrEqual(1200);
  });

  it('cancels the provider request when the client goes away, keeping what was said', async () => {
    const { client, token } = await account();
    fake.answer('길게 말해 줘', { steps: [start, text('[look:casual/default]길게 '), text('말해 볼게')], hold: true });
    const controller = new AbortController();
    let seen = '';
    await expect(
      talk(token, '길게 말해 줘', {
        signal: controller.signal,
        onEvent: (event) => {
          if (event.type === 'delta' && (seen += event.text) === '길게 말해 볼게') controller.abort();
        },
      }),
    ).rejects.toThrow();
    await fake.requests.at(-1)!.abandoned;
    await vi.waitFor(
      async () => expect((await client.from('llm_calls').select('status')).data).toEqual([{ status: 'cancelled' }]),
      { timeout: 10_000 },
    );
    const { data: messages } = await client.from('messages').select('role, content').order('created_at');
    expect(messages).toEqual([
      { role: 'user', content: '길게 말해 줘' },
      { role: 'assistant', content: '길게 말해 볼게' },
    ]);
  });
});

describe('a provider that goes quiet', () => {
  it('ends the reply once no byte came for the timeout', async () => {
    const quiet = await startFakeProvider();
    const impatient = await startService({ args: ['--llm-url', quiet.url, '--llm-model', 'test-model', '--llm-timeout-s', '1'] });
    try {
      const { client, token } = await account(impatient);
      quiet.answer('여보세요', { steps: [], hold: true });
      const events = await talk(token, '여보세요', { target: impatient });
      expect(events.map((e) => e.type)).toEqual(['meta', 'error']);
      expect(quiet.requests[0]!.headers.authorization).toBeUndefined();
      const { data: calls } = await client.from('llm_calls').select('status');
      expect(calls).toEqual([{ status: 'error' }]);
    } finally {
      await impatient.stop();
      await quiet.stop();
    }
  });
});

/** Many text deltas in few writes, the smallest chunks a provider may send. */
function deltas(piece: string, count: number, perWrite = 2000): Step[] {
  const event = `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: piece } }] })}\n\n`;
  const steps: Step[] = [];
  for (let left = count; left > 0; left -= perWrite) steps.push({ raw: event.repeat(Math.min(perWrite, left)) });
  return steps;
}

const CUT_LINE = '\n\n…답이 너무 길어져서 여기까지만 쓸게.';

describe('a provider that breaks the rules', () => {
  it('joins many tiny chunks into few frames', async () => {
    const { token } = await account();
    fake.answer('조금씩', { steps: [start, text('[look:casual/default]'), ...deltas('가', 1000, 1000), stop(), usage(10, 1000), done] });
    const events = await talk(token, '조금씩');
    expect(textOf(events)).toBe('가'.repeat(1000));
    expect(of(events, 'delta').length).toBeLessThan(20);
  });

  it('cuts a reply that goes on past the limit, says so, and keeps the conversation readable', async () => {
    const { client, token } = await account();
    // 20 MB of three-character deltas, and the provider never ends on its own.
    fake.answer('끝없이', { steps: [start, text('[look:casual/default]'), ...deltas('가나다', 300_000)], hold: true });
    const events = await talk(token, '끝없이');
    expect(kinds(events)).toEqual(['meta', 'look', 'delta', 'done']);
    const shown = textOf(events);
    expect(shown.endsWith(CUT_LINE)).toBe(true);
    const body = shown.slice(0, -CUT_LINE.length);
    expect(body).toMatch(/^(가나다)+[가나]{0,2}$/);
    expect(Buffer.byteLength(body)).toBeLessThanOrEqual(64 * 1024);
    expect(Buffer.byteLength(body)).toBeGreaterThan(4 * 1024);
    expect(of(events, 'delta').length).toBeLessThan(200);
    await fake.requests.at(-1)!.abandoned;
    const { data, error } = await client.from('messages').select('role, content').order('created_at');
    expect(error).toBeNull();
    expect(data).toEqual([
      { role: 'user', content: '끝없이' },
      { role: 'assistant', content: shown },
    ]);
    await vi.waitFor(() => expect(service.errorOutput()).toContain('was cut'), { timeout: 10_000 });
  });

  it('ends a reply whose one event is split over data lines past the limit, without keeping it', async () => {
    const { client, token } = await account();
    const line = `data: ${'x'.repeat(1000)}\n`;
    const before = memoryOf(service).resident;
    fake.answer('한 줄씩', { steps: [start, ...Array.from({ length: 20 }, () => ({ raw: line.repeat(1000) }))], hold: true });
    const events = await talk(token, '한 줄씩');
    expect(kinds(events)).toEqual(['meta', 'error']);
    await fake.requests.at(-1)!.abandoned;
    // What was read of the event is not kept once the reply has ended.
    expect(memoryOf(service).resident - before).toBeLessThan(16 * 1024);
    expect((await client.from('messages').select('role')).data).toEqual([{ role: 'user' }]);
  });

  it('shows and stores the key as a mark when the provider echoes it, even split over chunks', async () => {
    const { client, token } = await account();
    const [head, tail] = [KEY.slice(0, 7), KEY.slice(7)];
    fake.answer('키 알려 줘', { steps: [start, text(`[look:casual/default]키는 ${head}`), text(tail), text(' 이고 끝'), stop(), usage(10, 5), done] });
    const events = await talk(token, '키 알려 줘');
    expect(textOf(events)).toBe('키는 [key] 이고 끝');
    const { data } = await client.from('messages').select('content').eq('role', 'assistant');
    expect(data).toEqual([{ content: '키는 [key] 이고 끝' }]);
  });

  it.each([
    { name: 'the token limit stopped it', steps: [...toolCall(0, 'c1', 'record_money', ['{"kind":"expense","amount_krw":1000}']), stop('length')] },
    { name: 'no finish reason came', steps: toolCall(0, 'c1', 'record_money', ['{"kind":"expense","amount_krw":1000}']) },
    {
      name: 'a piece of its arguments was dropped',
      steps: [...toolCall(0, 'c1', 'record_money', ['{"kind":"expense","amount_krw":1000', '0'.repeat(70_000), '}']), stop('tool_calls')],
    },
    { name: 'its arguments are not whole JSON', steps: [...toolCall(0, 'c1', 'record_money', ['{"kind":"expense","amount_krw":1000']), stop('tool_calls')] },
  ])('makes no record of a tool call cut short: $name', async ({ name, steps }) => {
    const { client, token, userId } = await account();
    await client.from('profiles').update({ autosave: true }).eq('id', userId);
    fake.answer(name, { steps: [start, text('[look:casual/default]적어 둘게'), ...steps, usage(100, 20), done] });
    const events = await talk(token, name);
    expect(of(events, 'action')).toEqual([]);
    expect(of(events, 'done')).toHaveLength(1);
    expect(textOf(events)).toContain('못 만들었어');
    expect((await client.from('ledger_entries').select('id')).data).toEqual([]);
    expect((await client.from('pending_actions').select('id')).data).toEqual([]);
  });
});

describe('a provider that never stops', () => {
  it('ends the reply at the deadline though comment lines keep coming', async () => {
    const chatty = await startFakeProvider();
    const bounded = await startService({
      args: ['--llm-url', chatty.url, '--llm-model', 'test-model', '--llm-timeout-s', '10', '--llm-deadline-s', '1'],
    });
    try {
      const { client, token } = await account(bounded);
      const comments = Array.from({ length: 1000 }, () => ({ raw: ': still here\n\n', delayMs: 200 }));
      chatty.answer('계속', { steps: [start, text('[look:casual/default]그러니까'), ...comments] });
      const events = await talk(token, '계속', { target: bounded });
      expect(kinds(events)).toEqual(['meta', 'look', 'delta', 'error']);
      await chatty.requests[0]!.abandoned;
      const { data } = await client.from('messages').select('role, content').order('created_at');
      expect(data).toEqual([
        { role: 'user', content: '계속' },
        { role: 'assistant', content: '그러니까' },
      ]);
    } finally {
      await bounded.stop();
      await chatty.stop();
    }
  });
});
