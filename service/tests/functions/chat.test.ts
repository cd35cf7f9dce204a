// The chat function over HTTP: the event stream the conversation screen reads, what is stored, the
// records the local assistant understands, and the pending actions they become.

import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type RunningService, signedUpClient, startService } from '../support/service';
import { chat, chatRequest, eventsNamed, readEvents } from './chat-stream';

let service: RunningService;

const dayKey = (offsetDays = 0) => new Date(Date.now() + 9 * 3600_000 + offsetDays * 86400_000).toISOString().slice(0, 10);
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

async function account() {
  const signed = await signedUpClient(service);
  const token = (await signed.client.auth.getSession()).data.session!.access_token;
  return { ...signed, token };
}

beforeAll(async () => {
  service = await startService({ args: ['--chat-pace-ms', '0'] });
});
afterAll(async () => {
  await service?.stop();
});

describe('chat stream', () => {
  it('answers a first message with meta, look, the text, the action and done, and stores all of it', async () => {
    const { client, token } = await account();
    const answer = await chat(service.url, token, '  점심 9천원  ');

    expect(answer.status).toBe(200);
    expect(answer.contentType).toMatch(/^text\/event-stream/);
    const names = answer.events.map((e) => e.name);
    expect(names[0]).toBe('meta');
    expect(names[1]).toBe('look');
    expect(names.slice(2, -2).every((n) => n === 'delta')).toBe(true);
    expect(names.slice(-2)).toEqual(['action', 'done']);
    expect(eventsNamed(answer, 'delta').length).toBeGreaterThan(1);

    const [meta] = eventsNamed(answer, 'meta');
    const [look] = eventsNamed(answer, 'look');
    const [action] = eventsNamed(answer, 'action');
    const [done] = eventsNamed(answer, 'done');
    expect(meta!.conversationId).toMatch(UUID);
    expect(look).toEqual({ mode: 'casual', expression: 'default' });
    expect(answer.text).toBe('점심 9,000원, 식비로 가계부에 적어 둘까?');
    expect(Object.keys(action!).sort()).toEqual(
      ['auto', 'decided_at', 'expires_at', 'id', 'kind', 'message_id', 'status', 'summary'].sort(),
    );
    expect(action).toMatchObject({ kind: 'ledger_entry', status: 'pending', auto: false, decided_at: null });
    expect(action!.message_id).toBe(done!.messageId);
    expect(Date.parse(action!.expires_at as string)).toBeGreaterThan(Date.now());
    expect(done).toEqual({ messageId: done!.messageId, provider: 'local', model: 'neugeut-rules-1' });

    const { data: conversations } = await client.from('conversations').select('id, title, updated_at');
    expect(conversations).toEqual([expect.objectContaining({ id: meta!.conversationId, title: '점심 9천원' })]);
    const { data: messages } = await client
      .from('messages')
      .select('id, role, content, mode, expression')
      .eq('conversation_id', meta!.conversationId as string)
      .order('created_at');
    expect(messages).toEqual([
      expect.objectContaining({ role: 'user', content: '점심 9천원', mode: null }),
      { id: done!.messageId, role: 'assistant', content: answer.text, mode: 'casual', expression: 'default' },
    ]);
    const { data: calls } = await client.from('llm_calls').select('provider, model, feature, client, status, cost_usd');
    expect(calls).toEqual([
      { provider: 'local', model: 'neugeut-rules-1', feature: 'chat', client: 'desktop', status: 'ok', cost_usd: 0 },
    ]);
  });

  it('continues a conversation: the title stays and updated_at moves', async () => {
    const { client, token } = await account();
    const first = await chat(service.url, token, '안녕');
    const id = eventsNamed(first, 'meta')[0]!.conversationId as string;
    const before = (await client.from('conversations').select('title, updated_at').eq('id', id).single()).data!;

    const second = await chat(service.url, token, '예산 얼마 남았어?', id);
    expect(eventsNamed(second, 'meta')[0]!.conversationId).toBe(id);
    expect(eventsNamed(second, 'look')[0]).toEqual({ mode: 'serious', expression: 'default' });
    const after = (await client.from('conversations').select('title, updated_at').eq('id', id).single()).data!;
    expect(after.title).toBe(before.title);
    expect(Date.parse(after.updated_at)).toBeGreaterThan(Date.parse(before.updated_at));
    const { count } = await client.from('messages').select('id', { count: 'exact', head: true }).eq('conversation_id', id);
    expect(count).toBe(4);
  });

  it('refuses bad requests with a JSON error and stores nothing', async () => {
    const owner = await account();
    const other = await account();
    const theirs = eventsNamed(await chat(service.url, other.token, '안녕'), 'meta')[0]!.conversationId;
    const cases: { name: string; token: string | null; body: unknown; status: number; key?: string }[] = [
      { name: 'a wrong apikey', token: owner.token, body: { message: '안녕' }, status: 401, key: 'sb_publishable_wrong' },
      { name: 'no token', token: null, body: { message: '안녕' }, status: 401 },
      { name: 'the publishable key as token', token: 'sb_publishable_neugeut_local', body: { message: '안녕' }, status: 401 },
      { name: 'a forged token', token: 'a.b.c', body: { message: '안녕' }, status: 401 },
      { name: 'a body that is not JSON', token: owner.token, body: '{"message":', status: 400 },
      { name: 'a JSON array', token: owner.token, body: '[]', status: 400 },
      { name: 'no message', token: owner.token, body: { client: 'desktop' }, status: 400 },
      { name: 'a blank message', token: owner.token, body: { message: ' \n ' }, status: 400 },
      { name: 'a message of 4001 characters', token: owner.token, body: { message: '가'.repeat(4001) }, status: 400 },
      { name: 'a message with U+0000, which PostgreSQL cannot store', token: owner.token, body: { message: '점심\u00009천원' }, status: 400 },
      { name: 'a malformed conversation id', token: owner.token, body: { message: '안녕', conversationId: 'x' }, status: 400 },
      { name: "another user's conversation", token: owner.token, body: { message: '안녕', conversationId: theirs }, status: 404 },
    ];
    for (const c of cases) {
      const response = await chatRequest(service.url, c.token, c.body, undefined, c.key);
      expect(response.status, c.name).toBe(c.status);
      const body = (await response.json()) as { error?: unknown };
      expect(typeof body.error, c.name).toBe('string');
    }
    const wrongMethod = await fetch(`${service.url}/functions/v1/chat`, {
      headers: { apikey: 'sb_publishable_neugeut_local', Authorization: `Bearer ${owner.token}` },
    });
    expect(wrongMethod.status).toBe(405);
    expect((await owner.client.from('conversations').select('id')).data).toEqual([]);
    expect((await other.client.from('messages').select('id')).data).toHaveLength(2);
  });
});

describe('what the local assistant records', () => {
  const records = [
    { say: '점심 9천원', kind: 'ledger_entry', table: 'ledger_entries',
      row: { kind: 'expense', amount_krw: 9000, category: '식비', memo: '점심', occurred_on: dayKey(), source: 'chat' } },
    { say: '어제 택시 12,300원', kind: 'ledger_entry', table: 'ledger_entries',
      row: { kind: 'expense', amount_krw: 12300, category: '교통', memo: '택시', occurred_on: dayKey(-1) } },
    { say: '월급 320만원 들어왔어', kind: 'ledger_entry', table: 'ledger_entries',
      row: { kind: 'income', amount_krw: 3200000, category: '월급' } },
    { say: '한 달 예산 150만원', kind: 'ledger_budget', table: 'ledger_budgets', row: { category: null, monthly_krw: 1500000 } },
    { say: '식비 예산 40만원', kind: 'ledger_budget', table: 'ledger_budgets', row: { category: '식비', monthly_krw: 400000 } },
    { say: '화산귀환 수요일 일요일에 올라와', kind: 'webtoon_save', table: 'webtoons',
      row: { title: '화산귀환', days: ['wed', 'sun'], status: 'reading' } },
    { say: '비트코인 0.01개 9천만원에 샀어', kind: 'trade', table: 'trades',
      row: { instrument_id: 1, side: 'buy', quantity: 0.01, price: 90000000, fee: 0 } },
    { say: '점심에 김치찌개 먹었어', kind: 'meal_log', table: 'meal_logs', row: { name: '점심 김치찌개', kcal: 420, eaten_on: dayKey() } },
    { say: '스쿼트 60kg 5회 3세트 했어', kind: 'workout_log', table: 'workout_sessions', row: { title: '스쿼트' } },
    { say: '몸무게 72.5kg', kind: 'weight_log', table: 'weight_logs', row: { weight_kg: 72.5, measured_on: dayKey() } },
    { say: '나 고수 못 먹어', kind: 'memory', table: 'memories', row: { content: '나 고수 못 먹어', source: 'chat' } },
  ];
  let client: SupabaseClient;
  let token: string;
  beforeAll(async () => {
    ({ client, token } = await account());
  });

  it.each(records)('"$say" becomes a $kind that, once applied, writes $table', async ({ say, kind, table, row }) => {
    const answer = await chat(service.url, token, say);
    const actions = eventsNamed(answer, 'action');
    expect(actions.map((a) => [a.kind, a.status])).toEqual([[kind, 'pending']]);
    const applied = await client.rpc('apply_pending_action', { p_id: actions[0]!.id });
    expect(applied.data).toMatchObject({ status: 'applied' });
    const { data } = await client.from(table).select('*').order('created_at', { ascending: false }).limit(1);
    expect(data![0]).toMatchObject(row);
  });

  it('stores the sets of a workout', async () => {
    const { data: sessions } = await client.from('workout_sessions').select('id, workout_sets(exercise_id, weight_kg, reps)');
    expect(sessions![0]!.workout_sets).toEqual(Array(3).fill({ exercise_id: 'squat', weight_kg: 60, reps: 5 }));
  });

  it.each(['이번 달 얼마 썼어?', '오늘 날씨 좋다', '내일 점심 만원 쓸 거야', '택시 안 탔어', '9천원짜리 점심 어때?', '뭐해'])(
    '"%s" records nothing',
    async (say) => {
      const answer = await chat(service.url, token, say);
      expect(answer.events.map((e) => e.name).filter((n) => n === 'action' || n === 'memory')).toEqual([]);
      expect(answer.text.length).toBeGreaterThan(0);
      expect(answer.events.at(-1)!.name).toBe('done');
    },
  );

  it('keeps what it is told to remember at once, under the reply', async () => {
    const answer = await chat(service.url, token, '기억해 내 생일은 3월 5일');
    const [memory] = eventsNamed(answer, 'memory');
    expect(eventsNamed(answer, 'action')).toEqual([]);
    expect(memory).toEqual({ id: memory!.id, content: '내 생일은 3월 5일', message_id: eventsNamed(answer, 'done')[0]!.messageId });
    const { data } = await client.from('memories').select('content, source, message_id').eq('id', memory!.id as string).single();
    expect(data).toEqual({ content: '내 생일은 3월 5일', source: 'chat', message_id: memory!.message_id });
  });

  it('answers from the records: the month, the budget and today\'s webtoons', async () => {
    // The applied entries of the table above: 9,000 + (12,300 when yesterday is in this month).
    const spent = 9000 + (dayKey(-1).slice(0, 7) === dayKey().slice(0, 7) ? 12300 : 0);
    const month = await chat(service.url, token, '이번 달 얼마 썼어?');
    expect(month.text).toContain(`이번 달 지출은 ${spent.toLocaleString('en-US')}원이야.`);
    expect(month.text).toContain('예산 1,500,000원 중 1% 썼고');
    const weekday = new Date(`${dayKey()}T00:00:00Z`).getUTCDay();
    const webtoons = await chat(service.url, token, '오늘 뭐 봐?');
    expect(webtoons.text).toContain(weekday === 3 || weekday === 0 ? '화산귀환이야' : '올라오는 웹툰이 없네');
  });
});

describe('a sale of more than is held', () => {
  it('is not proposed: the reply says how much the journal holds, and a sale within it is', async () => {
    const { client, token } = await account();
    await client.from('trades').insert([
      { instrument_id: 1, side: 'buy', quantity: 0.5, price: 90000000, traded_at: `${dayKey(-3)}T01:00:00Z` },
      { instrument_id: 1, side: 'sell', quantity: 0.2, price: 95000000, traded_at: `${dayKey(-2)}T01:00:00Z` },
    ]);
    const tooMuch = await chat(service.url, token, '비트코인 0.5개 1억에 팔았어');
    expect(eventsNamed(tooMuch, 'action')).toEqual([]);
    expect(tooMuch.text).toContain('0.3개밖에 없어서 0.5개 매도는 못 적어');
    const { count } = await client.from('pending_actions').select('id', { count: 'exact', head: true });
    expect(count).toBe(0);

    const within = await chat(service.url, token, '비트코인 0.3개 1억에 팔았어');
    const actions = eventsNamed(within, 'action');
    expect(actions.map((a) => [a.kind, a.status])).toEqual([['trade', 'pending']]);
    const { data: pending } = await client.from('pending_actions').select('payload').eq('id', actions[0]!.id as string).single();
    expect(pending!.payload).toMatchObject({ side: 'sell', quantity: 0.3 });
  });
});

describe('deciding what the chat proposed', () => {
  it('applies, undoes and cancels through the procedures, and deletes on request', async () => {
    const { client, token } = await account();
    const lunch = eventsNamed(await chat(service.url, token, '점심 9천원'), 'action')[0]!;
    expect((await client.rpc('apply_pending_action', { p_id: lunch.id })).data).toMatchObject({ status: 'applied' });
    expect((await client.from('ledger_entries').select('id')).data).toHaveLength(1);
    expect((await client.rpc('revert_pending_action', { p_id: lunch.id })).data).toMatchObject({ status: 'reverted' });
    expect((await client.from('ledger_entries').select('id')).data).toHaveLength(0);

    const taxi = eventsNamed(await chat(service.url, token, '택시 5천원'), 'action')[0]!;
    expect((await client.rpc('cancel_pending_action', { p_id: taxi.id })).data).toMatchObject({ status: 'cancelled' });
    expect((await client.rpc('apply_pending_action', { p_id: taxi.id })).data).toMatchObject({ status: 'cancelled' });

    const coffee = eventsNamed(await chat(service.url, token, '커피 4500원'), 'action')[0]!;
    await client.rpc('apply_pending_action', { p_id: coffee.id });
    const removal = await chat(service.url, token, '방금 거 지워줘');
    const [remove] = eventsNamed(removal, 'action');
    expect(remove).toMatchObject({ kind: 'record_delete', status: 'pending' });
    expect(remove!.summary).toContain('커피 4,500원');
    expect((await client.rpc('apply_pending_action', { p_id: remove!.id })).data).toMatchObject({ status: 'applied' });
    expect((await client.from('ledger_entries').select('id')).data).toEqual([]);
  });

  it('with autosave on, applies what can be undone at once and leaves the rest to the user', async () => {
    const { client, token, userId } = await account();
    await client.from('profiles').update({ autosave: true }).eq('id', userId);
    const taxi = await chat(service.url, token, '택시 12,300원');
    expect(taxi.text).toBe('택시 12,300원, 교통으로 적어 놨어');
    const [saved] = eventsNamed(taxi, 'action');
    expect(saved).toMatchObject({ kind: 'ledger_entry', status: 'applied', auto: true });
    expect(Date.parse(saved!.decided_at as string)).toBeLessThanOrEqual(Date.now());
    expect((await client.from('ledger_entries').select('amount_krw, source')).data).toEqual([
      { amount_krw: 12300, source: 'chat' },
    ]);
    expect((await client.rpc('revert_pending_action', { p_id: saved!.id })).data).toMatchObject({ status: 'reverted' });

    const trade = eventsNamed(await chat(service.url, token, '비트코인 0.01개 9천만원에 샀어'), 'action')[0]!;
    expect(trade).toMatchObject({ kind: 'trade', status: 'pending', auto: false });
    expect((await client.from('trades').select('id')).data).toEqual([]);
  });
});

describe('undoing and settings by words', () => {
  it("'방금 그거 취소해' undoes the last record applied on its own, with a reverted event", async () => {
    const { client, token, userId } = await account();
    await client.from('profiles').update({ autosave: true }).eq('id', userId);
    const [saved] = eventsNamed(await chat(service.url, token, '택시 12,300원'), 'action');
    expect(saved).toMatchObject({ status: 'applied', auto: true });

    const undo = await chat(service.url, token, '방금 그거 취소해');
    expect(undo.text).toContain('되돌렸어');
    expect(eventsNamed(undo, 'reverted')).toEqual([{ id: saved!.id }]);
    expect(eventsNamed(undo, 'action')).toEqual([]);
    expect((await client.from('ledger_entries').select('id')).data).toEqual([]);
    expect((await client.from('pending_actions').select('status').eq('id', saved!.id)).data).toEqual([
      { status: 'reverted' },
    ]);
    // Nothing left to take back: said so, and nothing else is undone or deleted.
    const again = await chat(service.url, token, '방금 그거 취소해');
    expect(eventsNamed(again, 'reverted')).toEqual([]);
    expect(again.text).toContain('되돌릴 게 없어');
  });

  it("'나 월급날 25일이야' proposes the ledger's start day, and saving it sets the profile", async () => {
    const { client, token, userId } = await account();
    const [proposed] = eventsNamed(await chat(service.url, token, '나 월급날 25일이야'), 'action');
    expect(proposed).toMatchObject({ kind: 'routine_change', status: 'pending', auto: false });
    expect((await client.rpc('apply_pending_action', { p_id: proposed!.id })).data).toMatchObject({ status: 'applied' });
    expect((await client.from('profiles').select('ledger_month_start').eq('id', userId)).data).toEqual([
      { ledger_month_start: 25 },
    ]);
    expect((await chat(service.url, token, '내 월급날 언제야?')).text).toContain('25일');
  });

  it('keeps a Korean share out of the ledger and the journal, and says why', async () => {
    const { client, token, userId } = await account();
    await client.from('profiles').update({ autosave: true }).eq('id', userId);
    const reply = await chat(service.url, token, '삼성전자 10주 7만원에 샀어');
    expect(reply.text).toContain('국내 주식');
    expect(eventsNamed(reply, 'action')).toEqual([]);
    expect((await client.from('ledger_entries').select('id')).data).toEqual([]);
    expect((await client.from('trades').select('id')).data).toEqual([]);
  });
});

describe('a stream the client cuts', () => {
  it('stops sending, keeps the whole reply and goes on serving', async () => {
    const paced = await startService({ args: ['--chat-pace-ms', '40'] });
    try {
      const { client, token } = await (async () => {
        const signed = await signedUpClient(paced);
        return { ...signed, token: (await signed.client.auth.getSession()).data.session!.access_token };
      })();
      const controller = new AbortController();
      const response = await chatRequest(paced.url, token, { message: '요즘 너무 피곤해', client: 'desktop' }, controller.signal);
      const started = Date.now();
      const seen = await readEvents(response, (event) => event.name === 'delta');
      controller.abort();
      expect(seen.map((e) => e.name)).toEqual(['meta', 'look', 'delta']);

      // A whole reply at this pace takes at least one pause per further piece.
      const whole = await chat(paced.url, token, '요즘 너무 피곤해');
      const pieces = eventsNamed(whole, 'delta').length;
      expect(Date.now() - started).toBeGreaterThanOrEqual((pieces - 1) * 40);

      const conversation = eventsNamed(whole, 'meta')[0]!.conversationId;
      const { data: cut } = await client
        .from('messages')
        .select('content')
        .eq('role', 'assistant')
        .neq('conversation_id', conversation as string);
      expect(cut).toEqual([{ content: whole.text }]);
    } finally {
      await paced.stop();
    }
  });
});
