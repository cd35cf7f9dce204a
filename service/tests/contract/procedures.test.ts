// Deciding and undoing the assistant's pending actions through the procedures, on the demo account's
// proposals.

import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientFor, PUBLISHABLE_KEY, type RunningService, startService } from '../support/service';

let service: RunningService;
let demo: SupabaseClient;
const actions: Record<string, { id: string; status: string }> = {};

const today = () => new Date(Date.now() + 9 * 3600_000).toISOString().slice(0, 10);

async function todayKcal(): Promise<number> {
  const { data } = await demo.from('diet_daily_totals').select('kcal').eq('day', today()).maybeSingle();
  return data?.kcal ?? 0;
}

beforeAll(async () => {
  service = await startService({ seedDemo: true });
  demo = clientFor(service);
  await demo.auth.signInWithPassword(service.demo!);
  const { data } = await demo.from('pending_actions').select('id, kind, status');
  for (const action of data!) actions[action.kind] = action;
});
afterAll(async () => {
  await service?.stop();
});

describe('calls by GET and HEAD', () => {
  it('run only the procedures that change nothing', async () => {
    const { data: pending } = await demo.from('pending_actions').select('id, status').eq('status', 'pending');
    // Before any test below decides them.
    expect(pending!.length).toBeGreaterThan(0);
    for (const name of ['apply_pending_action', 'cancel_pending_action', 'revert_pending_action']) {
      for (const options of [{ get: true }, { head: true }]) {
        const call = await demo.rpc(name, { p_id: pending![0]!.id }, options);
        expect(call.status, `${name} ${JSON.stringify(options)}`).toBe(405);
      }
      const response = await fetch(`${service.url}/rest/v1/rpc/${name}?p_id=${pending![0]!.id}`, {
        headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${(await demo.auth.getSession()).data.session!.access_token}` },
      });
      expect(await response.json(), name).toMatchObject({ code: '25006', hint: expect.stringContaining('POST') });
    }
    expect((await demo.from('pending_actions').select('id, status').eq('status', 'pending')).data).toEqual(pending);

    const search = await demo.rpc('search_instruments', { q: '비트', lim: 5 }, { get: true });
    expect(search.error).toBeNull();
    expect(search.data.length).toBeGreaterThan(0);
  });
});

describe('pending actions', () => {
  it('applies a proposal once: the record is written and the action is applied', async () => {
    const before = await todayKcal();
    const sent = Date.now();
    const first = await demo.rpc('apply_pending_action', { p_id: actions.meal_log!.id });
    const answered = Date.now();
    expect(first.error).toBeNull();
    expect(first.data).toMatchObject({ status: 'applied' });
    expect(await todayKcal()).toBe(before + 850);
    const again = await demo.rpc('apply_pending_action', { p_id: actions.meal_log!.id });
    expect(again.data).toMatchObject({ status: 'applied' });
    expect(await todayKcal()).toBe(before + 850);
    const { data: row } = await demo.from('pending_actions').select('status, decided_at').eq('id', actions.meal_log!.id).single();
    expect(row!.status).toBe('applied');
    // Decided by the first call (to the second: the stamp may be kept to whole seconds).
    expect(Date.parse(row!.decided_at)).toBeGreaterThanOrEqual(sent - 1000);
    expect(Date.parse(row!.decided_at)).toBeLessThanOrEqual(answered);
  });

  it('refuses to undo a record that was edited since, and undoes one that was not', async () => {
    const { data: meals } = await demo.from('meal_logs').select('id, name').order('created_at', { ascending: false }).limit(1);
    await demo.from('meal_logs').update({ name: '제육볶음 곱빼기' }).eq('id', meals![0]!.id);
    expect((await demo.rpc('revert_pending_action', { p_id: actions.meal_log!.id })).data).toMatchObject({ status: 'changed' });

    const entries = async () => (await demo.from('ledger_entries').select('id').eq('memo', '점심 제육볶음')).data!.length;
    const before = await entries();
    const reverted = await demo.rpc('revert_pending_action', { p_id: actions.ledger_entry!.id });
    expect(reverted.data).toMatchObject({ status: 'reverted' });
    expect(await entries()).toBe(before - 1);
    expect((await demo.from('pending_actions').select('status').eq('id', actions.ledger_entry!.id).single()).data).toEqual({ status: 'reverted' });
  });

  it('cancels a proposal, which can then no longer be applied', async () => {
    const budgets = (await demo.from('ledger_budgets').select('category, monthly_krw')).data;
    expect((await demo.rpc('cancel_pending_action', { p_id: actions.ledger_budget!.id })).data).toMatchObject({ status: 'cancelled' });
    expect((await demo.rpc('apply_pending_action', { p_id: actions.ledger_budget!.id })).data).toMatchObject({ status: 'cancelled' });
    expect((await demo.from('ledger_budgets').select('category, monthly_krw')).data).toEqual(budgets);
  });

  it('does not undo kinds that cannot be undone, and reports unknown actions', async () => {
    expect((await demo.rpc('revert_pending_action', { p_id: actions.trade!.id })).data).toMatchObject({ status: 'not_revertible' });
    const missing = await demo.rpc('apply_pending_action', { p_id: '00000000-0000-4000-8000-000000000000' });
    expect(missing.status).toBe(404);
    expect(missing.error?.message).toBe('요청을 찾지 못했어요');
  });
});
