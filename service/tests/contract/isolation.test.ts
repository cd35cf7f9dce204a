// One user can never reach another's rows: not by reading, filtering, embedding, writing, upserting,
// deleting or calling a procedure. Nobody signed in sees nothing at all.

import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientFor, type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let owner: SupabaseClient; // the demo account, which has rows everywhere
let ownerId: string;
let other: SupabaseClient;
let otherId: string;

// Each owned table with a harmless change to attempt.
const tables: [string, Record<string, unknown> | null][] = [
  ['profiles', { nickname: '해커' }],
  ['conversations', { title: '해커' }],
  ['messages', { content: '해커' }],
  ['pending_actions', null],
  ['memories', { content: '해커' }],
  ['briefings', null],
  ['diet_profile', { target_kcal: 1 }],
  ['meal_logs', { name: '해커' }],
  ['diet_daily_totals', null],
  ['weight_logs', { weight_kg: 1 }],
  ['workout_sessions', { title: '해커' }],
  ['workout_sets', { reps: 1 }],
  ['llm_calls', null],
  ['ledger_entries', { memo: '해커' }],
  ['ledger_budgets', { monthly_krw: 1 }],
  ['trades', { reason: '해커' }],
  ['webtoons', { title: '해커' }],
];

async function snapshot(client: SupabaseClient): Promise<Record<string, unknown[]>> {
  const all: Record<string, unknown[]> = {};
  for (const [table] of tables) all[table] = (await client.from(table).select('*')).data ?? [];
  return all;
}

beforeAll(async () => {
  service = await startService({ seedDemo: true });
  owner = clientFor(service);
  const { data } = await owner.auth.signInWithPassword(service.demo!);
  ownerId = data.user!.id;
  ({ client: other, userId: otherId } = await signedUpClient(service));
});
afterAll(async () => {
  await service?.stop();
});

describe('another user', () => {
  it('reads none of the owner rows, filtered by the owner id or not', async () => {
    const before = await snapshot(owner);
    for (const [table] of tables) {
      expect(before[table]!.length, table).toBeGreaterThan(0);
      expect((await other.from(table).select('*')).data, table).toEqual(table === 'profiles' ? [expect.objectContaining({ id: otherId })] : []);
      const ownerColumn = table === 'profiles' ? 'id' : 'user_id';
      expect((await other.from(table).select('*').eq(ownerColumn, ownerId)).data, table).toEqual([]);
    }
  });

  it('reaches no owner rows through embedded relations', async () => {
    const conversations = await other.from('conversations').select('id, messages(id, content)');
    expect(conversations.data).toEqual([]);
    // The other user's own conversation cannot pull in the owner's messages either.
    const { data: mine } = await other.from('conversations').insert({ title: '내 대화' }).select('id').single();
    const embedded = await other.from('conversations').select('id, messages(id)').eq('id', mine!.id).single();
    expect(embedded.data).toEqual({ id: mine!.id, messages: [] });
  });

  it('cannot hang rows on the owner rows, and learns from the refusal no more than from an unknown id', async () => {
    const { data: conversation } = await owner.from('conversations').insert({ title: '곧 지울 대화' }).select('id').single();
    const { data: message } = await owner
      .from('messages')
      .insert({ conversation_id: conversation!.id, role: 'user', content: '주인 말' })
      .select('id')
      .single();
    const { data: session } = await owner.from('workout_sessions').select('id').limit(1).single();
    const { data: mine } = await other.from('conversations').insert({ title: '내 대화' }).select('id').single();
    const { data: myMessage } = await other
      .from('messages')
      .insert({ conversation_id: mine!.id, role: 'user', content: '내 말' })
      .select('id')
      .single();
    const unknown = '00000000-0000-4000-8000-000000000000';
    const attempts: [string, string, (target: string) => PromiseLike<{ status: number; error: unknown }>][] = [
      ['a message in the owner conversation', conversation!.id, (id) => other.from('messages').insert({ conversation_id: id, role: 'user', content: 'x' })],
      ['a memory under the owner message', message!.id, (id) => other.from('memories').insert({ content: 'x', message_id: id })],
      ['a set in the owner workout', session!.id, (id) => other.from('workout_sets').insert({ session_id: id, exercise_id: 'squat' })],
      ['a message moved into the owner conversation', conversation!.id, (id) => other.from('messages').update({ conversation_id: id }).eq('id', myMessage!.id)],
      ['an upsert into the owner conversation', conversation!.id, (id) => other.from('messages').upsert({ id: myMessage!.id, conversation_id: id, role: 'user', content: 'x' })],
    ];
    for (const [name, ownerRow, attempt] of attempts) {
      const refused = await attempt(ownerRow);
      const missing = await attempt(unknown);
      expect(refused.status, name).toBe(409);
      expect(refused.error, name).toMatchObject({ code: '23503', details: null });
      expect(refused.error, name).toEqual(missing.error);
    }
    // The owner's delete cascades into the owner's rows only.
    await owner.from('conversations').delete().eq('id', conversation!.id);
    expect((await other.from('messages').select('id, conversation_id')).data).toEqual([{ id: myMessage!.id, conversation_id: mine!.id }]);
    expect((await other.from('memories').select('id')).data).toEqual([]);
  });

  it('cannot take the id of an owner row, and is not told the database text', async () => {
    const { data: webtoon } = await owner.from('webtoons').select('id').limit(1).single();
    const reused = await other.from('webtoons').insert({ id: webtoon!.id, title: '같은 아이디', days: ['mon'] });
    expect(reused.status).toBe(409);
    expect(reused.error).toMatchObject({ code: '23505', details: null });
    expect(JSON.stringify(reused.error)).not.toMatch(/UNIQUE|webtoons\.id/);
  });

  it('changes and deletes nothing of the owner, whatever the filter', async () => {
    const before = await snapshot(owner);
    for (const [table, change] of tables) {
      const ownerColumn = table === 'profiles' ? 'id' : 'user_id';
      if (change) {
        await other.from(table).update(change).eq(ownerColumn, ownerId);
        await other.from(table).update(change).neq(ownerColumn, otherId);
      }
      await other.from(table).delete().eq(ownerColumn, ownerId);
      await other.from(table).delete().neq(ownerColumn, otherId);
    }
    expect(await snapshot(owner)).toEqual(before);
  });

  it('cannot write rows in the owner name or take them over by upsert', async () => {
    const asOwner = await other.from('ledger_entries').insert({
      user_id: ownerId, kind: 'expense', amount_krw: 1000, category: '식비', occurred_on: '2025-01-01',
    });
    expect(asOwner.status).toBe(403);
    expect(asOwner.error?.code).toBe('42501');

    const ownerWebtoon = (await owner.from('webtoons').select('id, title').limit(1).single()).data!;
    const takeover = await other.from('webtoons').upsert({ id: ownerWebtoon.id, title: '뺏음', days: ['mon'] });
    expect(takeover.error?.code).toBe('42501');
    expect((await owner.from('webtoons').select('title').eq('id', ownerWebtoon.id).single()).data).toEqual({ title: ownerWebtoon.title });
  });

  it('cannot decide, undo or see the owner pending actions through the procedures', async () => {
    const { data: actions } = await owner.from('pending_actions').select('id, status');
    for (const action of actions!) {
      for (const name of ['apply_pending_action', 'cancel_pending_action', 'revert_pending_action']) {
        const { error } = await other.rpc(name, { p_id: action.id });
        expect(error?.code, name).toBe('P0002');
      }
    }
    expect((await owner.from('pending_actions').select('id, status')).data).toEqual(actions);
  });
});

describe('nobody signed in', () => {
  it('reads no rows of any table, shared reference data included', async () => {
    const anonymous = clientFor(service);
    for (const table of [...tables.map(([t]) => t), 'instruments', 'candles_daily', 'news_items', 'game_augments'])
      expect((await anonymous.from(table).select('*')).data, table).toEqual([]);
  });

  it('writes nothing and decides nothing', async () => {
    const anonymous = clientFor(service);
    const insert = await anonymous.from('webtoons').insert({ title: 'x', days: ['mon'] });
    expect(insert.status).toBe(401);
    const { data: actions } = await owner.from('pending_actions').select('id').eq('status', 'pending').limit(1);
    expect((await anonymous.rpc('apply_pending_action', { p_id: actions![0]!.id })).error?.code).toBe('P0002');
  });
});
