// The call shapes the screens make, against the demo account's data and a fresh account's writes.

import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientFor, type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let demo: SupabaseClient;
let fresh: { client: SupabaseClient; userId: string };

const dayKey = (offsetDays: number) => new Date(Date.now() + 9 * 3600_000 + offsetDays * 86400_000).toISOString().slice(0, 10);

beforeAll(async () => {
  service = await startService({ seedDemo: true });
  demo = clientFor(service);
  const { error } = await demo.auth.signInWithPassword(service.demo!);
  if (error) throw error;
  fresh = await signedUpClient(service);
});
afterAll(async () => {
  await service?.stop();
});

describe('reads of every page', () => {
  it('reads the profile as exactly one row', async () => {
    const { data, error } = await demo
      .from('profiles')
      .select('id, nickname, honorific, interests, briefing_time, onboarded_at, autosave, timezone')
      .single();
    expect(error).toBeNull();
    expect(data).toMatchObject({ nickname: '민수', honorific: 'hyung', briefing_time: '07:30', autosave: true });
    expect(data!.interests).toEqual(['diet', 'workout', 'invest', 'game', 'fashion']);
    expect(data!.onboarded_at).not.toBeNull();
  });

  it('reads the newest daily report from yesterday on', async () => {
    const { data, error } = await demo
      .from('briefings')
      .select('id, date, text, status, send_result, facts, created_at')
      .eq('kind', 'daily')
      .neq('status', 'skipped')
      .gte('date', dayKey(-1))
      .order('date', { ascending: false })
      .limit(1)
      .maybeSingle();
    expect(error).toBeNull();
    expect(data).toMatchObject({ date: dayKey(0), facts: { serious: false } });
    expect(data!.text.split('\n').length).toBeGreaterThan(1);
  });

  it('reads conversations, the newest messages and their actions and memories', async () => {
    const { data: conversations } = await demo
      .from('conversations')
      .select('id, title, updated_at')
      .order('updated_at', { ascending: false })
      .limit(30);
    expect(conversations!.map((c) => c.title)).toEqual(['점심이랑 예산', '테슬라 일부 정리']);
    const { data: messages } = await demo
      .from('messages')
      .select('id, role, content, mode, expression, created_at')
      .eq('conversation_id', conversations![0]!.id)
      .order('created_at', { ascending: false })
      .limit(50);
    expect(messages!.length).toBe(6);
    expect(messages![0]!.role).toBe('assistant');
    const ids = messages!.filter((m) => m.role === 'assistant').map((m) => m.id);
    const [actions, memories] = await Promise.all([
      demo
        .from('pending_actions')
        .select('id, message_id, kind, summary, status, expires_at, auto, decided_at')
        .in('message_id', ids)
        .order('created_at', { ascending: true }),
      demo.from('memories').select('id, content, message_id').in('message_id', ids),
    ]);
    // Proposed in one go, they share their creation instant: the order among them is the key's, not
    // the order they were written in.
    expect(actions.data!.map((a) => [a.kind, a.status, a.auto]).sort()).toEqual([
      ['ledger_budget', 'pending', false],
      ['ledger_entry', 'applied', true],
      ['meal_log', 'pending', false],
      ['memory', 'applied', true],
    ]);
    expect(memories.data!.map((m) => m.content)).toEqual(['커피는 하루 한 잔만 마시기로 함']);
  });

  it('embeds the instrument of every trade, in trade order', async () => {
    const { data, error } = await demo
      .from('trades')
      .select(
        'id, instrument_id, side, quantity, price, fee, traded_at, reason, instruments(id, kind, symbol, name, name_ko, news_keywords, currency)',
      )
      .order('traded_at', { ascending: true });
    expect(error).toBeNull();
    expect(data!.length).toBe(9);
    const times = data!.map((t) => t.traded_at);
    expect([...times].sort()).toEqual(times);
    const first = data![0]!;
    expect(first.instruments).toMatchObject({ id: first.instrument_id });
    expect(typeof first.quantity).toBe('number');
  });

  it('orders and limits embedded rows per parent, and filters them without dropping the parent', async () => {
    const { data, error } = await demo
      .from('conversations')
      .select('title, messages(role, created_at)')
      .order('title')
      .order('created_at', { referencedTable: 'messages', ascending: false })
      .limit(2, { referencedTable: 'messages' });
    expect(error).toBeNull();
    for (const { messages } of data!) {
      expect(messages).toHaveLength(2);
      expect(Date.parse(messages[0]!.created_at)).toBeGreaterThanOrEqual(Date.parse(messages[1]!.created_at));
    }
    const filtered = await demo
      .from('trades')
      .select('side, instruments(symbol)')
      .eq('instruments.symbol', 'BTC')
      .order('traded_at');
    const embedded = filtered.data!.map((t) => t.instruments as unknown as { symbol: string } | null);
    expect(embedded.length).toBe(9);
    expect(embedded.filter((i) => i !== null).every((i) => i!.symbol === 'BTC')).toBe(true);
    expect(embedded.some((i) => i === null)).toBe(true);
  });

  it('reads candles, news and the counts of recent news', async () => {
    const { data: candles } = await demo
      .from('candles_daily')
      .select('date, open, high, low, close, volume')
      .eq('instrument_id', 1)
      .gte('date', dayKey(-800))
      .order('date', { ascending: true })
      .limit(1000);
    expect(candles!.length).toBeGreaterThan(700);
    for (const c of candles!.slice(0, 50)) expect(c.low).toBeLessThanOrEqual(Math.min(c.open, c.close));

    const since = new Date(Date.now() - 7 * 86400_000).toISOString();
    const { data: news } = await demo
      .from('news_items')
      .select('id, instrument_id, title, summary, source, url, image, published_at, importance, event')
      .eq('instrument_id', 2)
      .eq('relevant', true)
      .eq('duplicate', false)
      .gte('first_seen_at', since)
      .order('published_at', { ascending: false, nullsFirst: false })
      .limit(30);
    expect(news!.map((n) => n.published_at === null)).toEqual([false, true]);

    const { data: counts } = await demo
      .from('news_items')
      .select('instrument_id')
      .in('instrument_id', [1, 102])
      .eq('relevant', true)
      .eq('duplicate', false)
      .gte('first_seen_at', new Date(Date.now() - 24 * 3600_000).toISOString());
    expect(counts!.filter((c) => c.instrument_id === 1).length).toBe(1);
    expect(counts!.filter((c) => c.instrument_id === 102).length).toBe(1);
  });

  it.each([
    ['diet_daily_totals', (c: SupabaseClient) => c.from('diet_daily_totals').select('day, kcal, protein_g').gte('day', dayKey(-6)).lte('day', dayKey(0)), 6],
    ['workout_sessions', (c: SupabaseClient) => c.from('workout_sessions').select('id, started_at, finished_at').gte('started_at', `${dayKey(-7)}T00:00:00.000Z`), 4],
    ['webtoons', (c: SupabaseClient) => c.from('webtoons').select('id, title, days, platform, url, status').order('title'), 6],
    ['game_augments', (c: SupabaseClient) => c.from('game_augments').select('id, name, description, plain').order('name'), 50],
    ['memories', (c: SupabaseClient) => c.from('memories').select('id, content, category, source, created_at').order('created_at', { ascending: false }), 5],
  ])('reads %s', async (_table, read, rows) => {
    const { data, error } = await read(demo);
    expect(error).toBeNull();
    expect(data!.length).toBe(rows);
  });

  it('reads the cost log of the last two months, newest first', async () => {
    const { data } = await demo
      .from('llm_calls')
      .select('created_at, provider, model, feature, client, eval_name, cost_usd, status')
      .gte('created_at', new Date(Date.now() - 62 * 86400_000).toISOString())
      .order('created_at', { ascending: false })
      .limit(10000);
    expect(data!.length).toBe(90);
    expect(data!.some((row) => row.client === 'eval' && row.eval_name)).toBe(true);
  });

  it('searches the instrument catalogue by Korean name and symbol', async () => {
    const korean = await demo.rpc('search_instruments', { q: '애플', lim: 20 });
    expect(korean.data[0]).toMatchObject({ symbol: 'AAPL', kind: 'us_stock', currency: 'USD', name_ko: '애플' });
    const symbol = await demo.rpc('search_instruments', { q: 'btc', lim: 20 });
    expect(symbol.data[0]).toMatchObject({ symbol: 'BTC', currency: 'KRW' });
    const blank = await demo.rpc('search_instruments', { q: '  ', lim: 20 });
    expect(blank.data).toEqual([]);
  });
});

describe('writes', () => {
  it('adds and deletes a ledger entry', async () => {
    const { client } = fresh;
    const entry = { kind: 'expense', amount_krw: 12000, category: '식비', memo: '점심', occurred_on: dayKey(0), source: 'manual' };
    expect((await client.from('ledger_entries').insert(entry)).status).toBe(201);
    const { data } = await client.from('ledger_entries').select('id, kind, amount_krw, category, memo, occurred_on, source');
    expect(data).toEqual([expect.objectContaining(entry)]);
    const removed = await client.from('ledger_entries').delete().eq('id', data![0]!.id);
    expect(removed.status).toBe(204);
    expect((await client.from('ledger_entries').select('id')).data).toEqual([]);
  });

  it('keeps one budget per category, the overall (null) one included', async () => {
    const { client, userId } = fresh;
    const save = (category: string | null, monthly_krw: number) =>
      client
        .from('ledger_budgets')
        .upsert({ user_id: userId, category, monthly_krw, updated_at: new Date().toISOString() }, { onConflict: 'user_id,category' });
    for (const [category, amount] of [[null, 1000000], [null, 1200000], ['식비', 300000], ['식비', 350000]] as const)
      expect((await save(category, amount)).error).toBeNull();
    const { data } = await client.from('ledger_budgets').select('category, monthly_krw').order('category', { ascending: true, nullsFirst: true });
    expect(data).toEqual([
      { category: null, monthly_krw: 1200000 },
      { category: '식비', monthly_krw: 350000 },
    ]);
    await client.from('ledger_budgets').delete().eq('user_id', userId).is('category', null);
    expect((await client.from('ledger_budgets').select('category')).data).toEqual([{ category: '식비' }]);
  });

  it('adds, edits, changes the status of and deletes a webtoon', async () => {
    const { client } = fresh;
    const { data: added } = await client
      .from('webtoons')
      .insert({ title: '화산귀환', days: ['mon', 'thu'], platform: 'naver', url: null })
      .select('id, status')
      .single();
    expect(added!.status).toBe('reading');
    const edited = await client
      .from('webtoons')
      .update({ title: '화산귀환 2부', days: ['sun'], updated_at: new Date().toISOString() })
      .eq('id', added!.id)
      .select('title, days')
      .single();
    expect(edited.data).toEqual({ title: '화산귀환 2부', days: ['sun'] });
    await client.from('webtoons').update({ status: 'paused' }).eq('id', added!.id);
    expect((await client.from('webtoons').select('status').eq('id', added!.id).single()).data).toEqual({ status: 'paused' });
    await client.from('webtoons').delete().eq('id', added!.id);
    expect((await client.from('webtoons').select('id')).data).toEqual([]);
  });

  it('adds a trade with defaults and updates the profile with its own columns read back', async () => {
    const { client, userId } = fresh;
    const sent = Date.now();
    const { data: trade, error } = await client
      .from('trades')
      .insert({ instrument_id: 101, side: 'buy', quantity: 1.5, price: 190.25, fee: 0, reason: null })
      .select('id, fee, traded_at, instruments(symbol)')
      .single();
    const answered = Date.now();
    expect(error).toBeNull();
    expect(trade).toMatchObject({ fee: 0, instruments: { symbol: 'AAPL' } });
    // Stamped while the insert was under way (to the second: the stamp may be kept to whole seconds).
    expect(Date.parse(trade!.traded_at)).toBeGreaterThanOrEqual(sent - 1000);
    expect(Date.parse(trade!.traded_at)).toBeLessThanOrEqual(answered);

    const { data: profile } = await client
      .from('profiles')
      .update({ autosave: true, updated_at: new Date().toISOString() })
      .eq('id', userId)
      .select('id, autosave')
      .single();
    expect(profile).toEqual({ id: userId, autosave: true });
  });

  it('writes a long array in the order sent, or none of it when one row fails', async () => {
    const { client } = await signedUpClient(service);
    const titles = Array.from({ length: 450 }, (_, i) => `대화 ${i}`);
    const { data, error } = await client
      .from('conversations')
      .insert(titles.map((title) => ({ title })))
      .select('title');
    expect(error).toBeNull();
    expect(data!.map((row) => row.title)).toEqual(titles);

    // The first row's id again at the end: only the data file can refuse it, after every row before it.
    const id = crypto.randomUUID();
    const rows = [{ id, title: 'first' }, ...titles.map((title) => ({ id: crypto.randomUUID(), title })), { id, title: 'again' }];
    const failed = await client.from('conversations').insert(rows);
    expect(failed.error?.code).toBe('23505');
    const { count } = await client.from('conversations').select('id', { count: 'exact', head: true });
    expect(count).toBe(titles.length);
  });
});

describe('answers the client relies on', () => {
  it('single() with no row and with many rows is a 406 PGRST116', async () => {
    for (const query of [demo.from('webtoons').select('id').eq('title', '없는 웹툰'), demo.from('webtoons').select('id')]) {
      const { data, error, status } = await query.single();
      expect(data).toBeNull();
      expect(status).toBe(406);
      expect(error?.code).toBe('PGRST116');
    }
  });

  it('maybeSingle() gives null for no row and an error for several', async () => {
    expect((await demo.from('webtoons').select('id').eq('title', '없는 웹툰').maybeSingle()).data).toBeNull();
    expect((await demo.from('webtoons').select('id').maybeSingle()).error?.code).toBe('PGRST116');
  });

  it('counts exactly, also with head requests', async () => {
    const { count, data } = await demo.from('webtoons').select('*', { count: 'exact', head: true });
    expect(count).toBe(6);
    expect(data).toBeNull();
  });

  it('matches in-list values with commas, quotes and parentheses, and eq values with spaces and plus signs', async () => {
    const { client } = fresh;
    const titles = ['a,b', 'c(d)', 'say "hi"', 'one two', '1+1'];
    await client.from('webtoons').insert(titles.map((title) => ({ title, days: ['mon'] })));
    const listed = await client.from('webtoons').select('title').in('title', titles.slice(0, 3)).order('title');
    expect(listed.error).toBeNull();
    expect(listed.data!.map((row) => row.title).sort()).toEqual(titles.slice(0, 3).sort());
    for (const title of titles.slice(3))
      expect((await client.from('webtoons').select('title').eq('title', title)).data).toEqual([{ title }]);
    await client.from('webtoons').delete().in('title', titles);
  });

  it('orders with nulls last or first on request', async () => {
    const { data } = await demo.from('news_items').select('published_at').eq('instrument_id', 2).order('published_at', { ascending: false, nullsFirst: true });
    expect(data![0]!.published_at).toBeNull();
  });
});
