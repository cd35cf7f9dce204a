import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LedgerScreen, type LedgerCalls } from './LedgerPage';
import { summarizeLedger, type LedgerEntry, type LedgerMonth, type NewLedgerEntry } from './ledger';
import type { BudgetRow } from './budgets';

afterEach(cleanup);

function monthOf(
  from: string,
  to: string,
  entries: LedgerEntry[] = [],
  budgets: BudgetRow[] = [],
): LedgerMonth {
  return { summary: summarizeLedger(entries, budgets, { from, to }), entries };
}

const LUNCH: LedgerEntry = {
  id: 'e1',
  kind: 'expense',
  amount_krw: 9_000,
  category: '식비',
  memo: '점심',
  occurred_on: '2025-03-15',
  source: 'chat',
};
const SALARY: LedgerEntry = { ...LUNCH, id: 'e2', kind: 'income', category: '월급', amount_krw: 2_500_000, memo: null, source: 'manual' };

/**
 * Service calls the test answers by hand: every call waits until the test settles it, so the test can
 * look at the screen between a call and its answer, and answer calls out of order.
 */
function handCalls() {
  type Pending = { args: unknown[]; resolve: (value: unknown) => void; reject: (error: unknown) => void };
  const pending: Record<'load' | 'add' | 'delete' | 'budget', Pending[]> = { load: [], add: [], delete: [], budget: [] };
  const waitFor =
    <T,>(kind: keyof typeof pending) =>
    (...args: unknown[]) =>
      new Promise<T>((resolve, reject) => pending[kind].push({ args, resolve: resolve as (v: unknown) => void, reject }));
  const calls: LedgerCalls = {
    loadMonth: waitFor<LedgerMonth>('load'),
    addEntry: waitFor<void>('add'),
    deleteEntry: waitFor<void>('delete'),
    saveBudget: waitFor<void>('budget'),
  };
  const take = (kind: keyof typeof pending, index = 0) => {
    const call = pending[kind][index];
    if (!call) throw new Error(`no ${kind} call waiting`);
    return call;
  };
  return {
    calls,
    pending,
    answer: (kind: keyof typeof pending, value?: unknown, index = 0) => act(async () => take(kind, index).resolve(value)),
    fail: (kind: keyof typeof pending, error: unknown, index = 0) => act(async () => take(kind, index).reject(error)),
  };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('LedgerScreen', () => {
  it('shows only the latest load, keeps the month on screen while the next loads', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    expect(screen.getByText('불러오는 중…')).toBeTruthy();
    expect(button('다음 ›').disabled).toBe(true);

    await service.answer('load', monthOf('2025-03-01', '2025-03-31', [LUNCH, SALARY]));
    expect(screen.getByText('이번 달')).toBeTruthy();
    expect(screen.getByText('지출 · 3월 1일 ~ 3월 31일')).toBeTruthy();

    fireEvent.click(button('‹ 이전'));
    fireEvent.click(button('‹ 이전'));
    expect(service.pending.load.map((call) => call.args[1])).toEqual([0, -1, -2]);
    // Still March while the older months load.
    expect(screen.getByText('지출 · 3월 1일 ~ 3월 31일')).toBeTruthy();

    await service.answer('load', monthOf('2025-01-01', '2025-01-31'), 2);
    expect(screen.getByText('지출 · 1월 1일 ~ 1월 31일')).toBeTruthy();
    // February's answer comes last but is no longer wanted.
    await service.answer('load', monthOf('2025-02-01', '2025-02-28'), 1);
    expect(screen.getByText('지출 · 1월 1일 ~ 1월 31일')).toBeTruthy();
    expect(screen.getAllByText('1월 1일 ~ 1월 31일')).toHaveLength(1);
    expect(button('다음 ›').disabled).toBe(false);

    // Back at the current month "다음 ›" turns disabled; the keyboard's place moves to "‹ 이전".
    button('다음 ›').focus();
    fireEvent.click(button('다음 ›'));
    expect(document.activeElement).toBe(button('다음 ›'));
    fireEvent.click(button('다음 ›'));
    expect(button('다음 ›').disabled).toBe(true);
    expect(document.activeElement).toBe(button('‹ 이전'));
  });

  it('shows a failed load in a line that later loads do not clear', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    await service.fail('load', new Error('가계부를 불러오지 못했어요: 연결이 끊겼어요'));
    expect(screen.getByRole('alert').textContent).toBe('가계부를 불러오지 못했어요: 연결이 끊겼어요');
    expect(screen.queryByText('불러오는 중…')).toBeNull();

    fireEvent.click(button('‹ 이전'));
    await service.answer('load', monthOf('2025-02-01', '2025-02-28'), 1);
    expect(screen.getByRole('alert').textContent).toBe('가계부를 불러오지 못했어요: 연결이 끊겼어요');
    expect(screen.getByText('2월 1일 ~ 2월 28일')).toBeTruthy();

    fireEvent.click(button('‹ 이전'));
    await service.fail('load', {}, 2);
    expect(screen.getByRole('alert').textContent).toBe('불러오지 못했어요');
    expect(screen.getByText('이 기간 지출 기록이 없어요')).toBeTruthy();
  });

  it('marks a chat entry without a memo with the mark alone, no separator hanging before it', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    await service.answer('load', monthOf('2025-03-01', '2025-03-31', [{ ...LUNCH, memo: null }]));
    const rows = within(screen.getByRole('region', { name: '3월 15일 (토)' })).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual(['식비채팅9,000원지우기']);
  });

  it('lists entries by day with chat and income marks, and empty months with their notes', async () => {
    const service = handCalls();
    const older = { ...LUNCH, id: 'e3', occurred_on: '2025-03-14', memo: null, source: 'manual' as const };
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    await service.answer('load', monthOf('2025-03-01', '2025-03-31', [LUNCH, SALARY, older]));

    const saturday = screen.getByRole('region', { name: '3월 15일 (토)' });
    const rows = within(saturday).getAllByRole('listitem').map((row) => row.textContent);
    expect(rows).toEqual(['식비점심 · 채팅9,000원지우기', '월급+2,500,000원지우기']);
    expect(within(saturday).getByText('+2,500,000원').className).toContain('is-down');
    expect(within(saturday).getByText('9,000원').className).not.toContain('is-down');
    expect(screen.getByRole('region', { name: '3월 14일 (금)' })).toBeTruthy();
    expect(screen.getByText('18,000원', { selector: '.ledger__amount' })).toBeTruthy();

    fireEvent.click(button('‹ 이전'));
    await service.answer('load', monthOf('2025-02-01', '2025-02-28'), 1);
    expect(screen.getByText('이 기간 지출 기록이 없어요')).toBeTruthy();
    expect(screen.getByText('아직 기록이 없어요')).toBeTruthy();
    expect(screen.getAllByText('0원')).toHaveLength(2);
    expect(screen.getByText('예산 없음')).toBeTruthy();
  });

  it('records an entry, clearing amount and memo only once it is saved', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    await service.answer('load', monthOf('2025-03-01', '2025-03-31'));

    const amount = screen.getByLabelText('금액') as HTMLInputElement;
    const memo = screen.getByLabelText('메모') as HTMLInputElement;
    const kind = screen.getByLabelText('종류') as HTMLSelectElement;
    const category = screen.getByLabelText('분류') as HTMLSelectElement;
    const date = screen.getByLabelText('날짜') as HTMLInputElement;

    expect(button('기록').disabled).toBe(true);
    fireEvent.change(amount, { target: { value: '   ' } });
    expect(button('기록').disabled).toBe(true);

    // Changing the kind resets the category to the kind's first one.
    fireEvent.change(kind, { target: { value: 'income' } });
    expect(category.value).toBe('월급');
    fireEvent.change(category, { target: { value: '용돈' } });
    fireEvent.change(kind, { target: { value: 'expense' } });
    expect(category.value).toBe('식비');
    fireEvent.change(category, { target: { value: '교통' } });

    fireEvent.change(amount, { target: { value: '12,000원' } });
    fireEvent.change(memo, { target: { value: '   ' } });
    fireEvent.change(date, { target: { value: '2025-03-02' } });
    fireEvent.click(button('기록'));
    expect(service.pending.add[0]?.args[0]).toEqual({
      kind: 'expense',
      amount_krw: 12_000,
      category: '교통',
      memo: null,
      occurred_on: '2025-03-02',
    } satisfies NewLedgerEntry);
    expect(button('잠깐만…').disabled).toBe(true);

    await service.fail('add', new Error('기록하지 못했어요: 서버가 바빠요'));
    expect(screen.getByRole('alert').textContent).toBe('기록하지 못했어요: 서버가 바빠요');
    expect(amount.value).toBe('12,000원');
    expect(service.pending.load).toHaveLength(1);

    fireEvent.change(memo, { target: { value: ' 버스 ' } });
    fireEvent.click(button('기록'));
    expect((service.pending.add[1]?.args[0] as NewLedgerEntry).memo).toBe('버스');
    await service.answer('add', undefined, 1);
    expect([amount.value, memo.value, category.value, date.value]).toEqual(['', '', '교통', '2025-03-02']);
    expect(document.activeElement).toBe(amount);
    expect(service.pending.load).toHaveLength(2);

    fireEvent.change(amount, { target: { value: '5000' } });
    fireEvent.click(button('기록'));
    await service.fail('add', {}, 2);
    expect(screen.getByRole('alert').textContent).toBe('기록하지 못했어요');
  });

  it('asks before deleting and reloads whether or not the delete worked', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    await service.answer('load', monthOf('2025-03-01', '2025-03-31', [LUNCH, SALARY]));

    const [firstDelete] = screen.getAllByRole('button', { name: '지우기' });
    fireEvent.click(firstDelete!);
    const dialog = screen.getByRole('dialog', { name: '이 기록을 지울까요?' });
    fireEvent.click(within(dialog).getByRole('button', { name: '취소' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(service.pending.delete).toHaveLength(0);

    fireEvent.click(screen.getAllByRole('button', { name: '지우기' })[0]!);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    expect(service.pending.delete[0]?.args).toEqual(['e1']);
    await service.fail('delete', {});
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('지우지 못했어요');
    expect(service.pending.load).toHaveLength(2);

    // Once the month read again no longer holds the row, its place keeps the keyboard focus.
    const first = screen.getAllByRole('button', { name: '지우기' })[0]!;
    first.focus();
    fireEvent.click(first);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    await service.answer('delete', undefined, 1);
    await service.answer('load', monthOf('2025-03-01', '2025-03-31', [SALARY]), 2);
    expect(screen.getAllByRole('button', { name: '지우기' })).toHaveLength(1);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '지우기' }));
  });

  it('shows budgets used and over, and saves or removes one from the form', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    const spend = { ...LUNCH, amount_krw: 1_200_000 };
    const budgets = [
      { category: '교통', monthly_krw: 50_000 },
      { category: null, monthly_krw: 1_000_000 },
    ];
    await service.answer('load', monthOf('2025-03-01', '2025-03-31', [spend], budgets));

    const overall = screen.getByText('전체 예산 남은 돈').parentElement!;
    expect(overall.querySelector('.stat__value')?.textContent).toBe('200,000원 넘음 120% 씀');
    expect(overall.querySelector('.stat__value')?.className).toContain('is-up');
    const meters = screen.getAllByRole('meter');
    expect(meters.map((meter) => meter.getAttribute('aria-label'))).toEqual(['전체 예산', '교통 예산']);
    const fills = meters.map((meter) => meter.firstElementChild as HTMLElement);
    expect(fills.map((fill) => [fill.style.width, fill.classList.contains('is-over')])).toEqual([
      ['100%', true],
      ['0%', false],
    ]);
    expect(screen.getByText('1,200,000원 / 1,000,000원').className).toContain('is-up');
    expect(screen.getByText('0원 / 50,000원').className).not.toContain('is-up');

    const amount = screen.getByLabelText('예산 금액') as HTMLInputElement;
    expect(button('예산 저장').disabled).toBe(true);
    fireEvent.change(amount, { target: { value: '없애기' } });
    button('예산 저장').focus();
    fireEvent.click(button('예산 저장'));
    expect(service.pending.budget[0]?.args).toEqual(['u1', null, 0]);
    await service.answer('budget');
    expect(amount.value).toBe('');
    // The button was disabled while saving; the amount field has the keyboard focus for the next one.
    expect(document.activeElement).toBe(amount);

    fireEvent.change(screen.getByLabelText('예산 분류'), { target: { value: '식비' } });
    fireEvent.change(amount, { target: { value: '300,000' } });
    fireEvent.click(button('예산 저장'));
    expect(service.pending.budget[1]?.args).toEqual(['u1', '식비', 300_000]);
    await service.fail('budget', new Error('예산은 1,000원부터예요'), 1);
    expect(screen.getByRole('alert').textContent).toBe('예산은 1,000원부터예요');
    expect(amount.value).toBe('300,000');
    expect(document.activeElement).toBe(amount);
  });

  it('invites a first budget when there is none', async () => {
    const service = handCalls();
    render(<LedgerScreen userId="u1" calls={service.calls} />);
    await service.answer('load', monthOf('2025-03-01', '2025-03-31'));
    expect(
      screen.getByText('아직 예산이 없어요. 아래에서 정하거나 채팅에서 "한 달 예산 150만원"이라고 말해 주세요'),
    ).toBeTruthy();
  });
});
