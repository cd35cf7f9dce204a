import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { InvestScreen, sampleNote, type InvestCalls } from './InvestPage';
import type { TradeJournal } from './investData';
import type { Candle } from './indicators';
import type { NewsItem } from './marketData';
import type { Instrument, QuoteSet, Trade } from './portfolio';
import { instrument, trade } from './tradeFixtures';
import type { NewTrade } from './tradeRules';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const BTC = instrument('1', 'KRW', { symbol: 'BTC', name: 'Bitcoin', name_ko: '비트코인' });
const AAPL = instrument('101', 'USD', { symbol: 'AAPL', name: 'Apple Inc.', name_ko: '애플' });
const SOL = instrument('4', 'KRW', { symbol: 'SOL', name: 'Solana', name_ko: null });

function journalOf(trades: Trade[], instruments: Instrument[] = [BTC, AAPL, SOL]): TradeJournal {
  return { trades, instruments: new Map(instruments.map((i) => [i.id, i])) };
}

const TRADES = [
  trade('101', 'initial', 10, 150, '2025-01-05T01:00:00.000Z'),
  trade('1', 'buy', 0.01, 100_000_000, '2025-02-10T01:00:00.000Z', { reason: '조정 올 때' }),
  trade('1', 'buy', 0.02, 130_000_000, '2025-03-03T01:00:00.000Z'),
  trade('1', 'sell', 0.01, 150_000_000, '2025-03-05T01:00:00.000Z', { reason: '익절' }),
];

const QUOTES: QuoteSet = {
  quotes: { '1': { price: 140_000_000, changePct: 1.87 }, '101': { price: 100, changePct: -0.5 } },
  fx: { rate: 1_400 },
  missing: [],
  sample: false,
  samples: {},
  sampleKinds: [],
};

type CallName = 'load' | 'quotes' | 'counts' | 'delete' | 'add' | 'search' | 'sync' | 'candles' | 'news';

/**
 * Service calls the test answers by hand: every call waits until the test settles it, so the test can
 * look at the screen between a call and its answer, and answer calls out of order.
 */
function handCalls() {
  type Pending = { args: unknown[]; resolve: (value: unknown) => void; reject: (error: unknown) => void };
  const pending: Record<CallName, Pending[]> = {
    load: [],
    quotes: [],
    counts: [],
    delete: [],
    add: [],
    search: [],
    sync: [],
    candles: [],
    news: [],
  };
  const waitFor =
    <T,>(kind: CallName) =>
    (...args: unknown[]) =>
      new Promise<T>((resolve, reject) => pending[kind].push({ args, resolve: resolve as (v: unknown) => void, reject }));
  const calls: InvestCalls = {
    loadTrades: waitFor<TradeJournal>('load'),
    fetchQuotes: waitFor<QuoteSet>('quotes'),
    countRecentNews: waitFor<Map<string, number>>('counts'),
    deleteTrade: waitFor<void>('delete'),
    addTrade: waitFor<void>('add'),
    searchInstruments: waitFor<Instrument[]>('search'),
    syncInstrument: waitFor<unknown>('sync'),
    loadCandles: waitFor<Candle[]>('candles'),
    loadNews: waitFor<NewsItem[]>('news'),
  };
  const take = (kind: CallName, index: number) => {
    const call = pending[kind][index];
    if (!call) throw new Error(`no ${kind} call waiting`);
    return call;
  };
  return {
    calls,
    pending,
    answer: (kind: CallName, value?: unknown, index = 0) => act(async () => take(kind, index).resolve(value)),
    fail: (kind: CallName, error: unknown, index = 0) => act(async () => take(kind, index).reject(error)),
  };
}

async function openPage(trades = TRADES, quotes: QuoteSet = QUOTES, counts = new Map<string, number>()) {
  const service = handCalls();
  render(<InvestScreen calls={service.calls} />);
  await service.answer('load', journalOf(trades));
  if (trades.length > 0) {
    await service.answer('quotes', quotes);
    await service.answer('counts', counts);
  }
  return service;
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const statValue = (label: RegExp) =>
  screen.getByText(label, { selector: '.stat__label' }).parentElement!.querySelector('.stat__value')!;
const rowTexts = () => [...document.querySelectorAll('.holdings__row')].map((row) => row.textContent);

describe('InvestScreen', () => {
  it('shows the holdings in won with totals, and selects the first holding', async () => {
    const service = await openPage(TRADES, { ...QUOTES, missing: [{ reason: 'no_key' }], sample: true }, new Map([['1', 3]]));
    // The news counts are asked for every instrument of the journal, beside the prices.
    expect(service.pending.counts.map((call) => call.args)).toEqual([[['1', '101', '4']]]);
    expect(statValue(/^평가금액/).textContent).toBe('4,200,000원');
    expect(statValue(/^평가손익/).textContent).toBe('-300,000원 -6.67%');
    expect(statValue(/^평가손익/).className).toContain('is-down');
    expect(statValue(/^환율/).textContent).toBe('1달러 = 1,400원');
    expect(screen.getByText('평가금액 (원화)')).toBeTruthy();
    expect(rowTexts()).toEqual([
      '비트코인소식 3BTC · 0.02개 · 평단 120,000,000원2,800,000원+16.67%+1.87%',
      '애플AAPL · 10주 · 평단 $150.001,400,000원-33.33%-0.50%',
    ]);
    expect(screen.getByText('+16.67%').className).toContain('is-up');
    expect(screen.getByText('-0.50%').className).toContain('is-down');
    expect(screen.getByText('미국 주식 현재가는 Twelve Data 키를 넣으면 보여요')).toBeTruthy();
    expect(screen.getByText('키는 ~/.local/share/neugeut/api-keys 파일에 twelve_data=키 한 줄로 넣고 앱을 다시 켜 주세요')).toBeTruthy();
    expect(document.querySelector('.invest__sample')?.textContent).toBe(
      '샘플 데이터 현재가·환율·차트·소식은 실제 시장 값이 아니라 만들어 낸 예시예요',
    );

    // The first row is selected, and its panel lists its own trades, newest first.
    expect(button('비트코인').getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelector('.holdings__row.is-selected')?.textContent).toMatch(/^비트코인/);
    expect(screen.getByRole('heading', { name: '내 기록 3건' })).toBeTruthy();
    const lines = [...document.querySelectorAll('.holding-trades__line')].map((line) => line.textContent);
    expect(lines).toEqual([
      '2025-03-05 · 매도 0.01 @ 150,000,000원 · “익절”지우기',
      '2025-03-03 · 매수 0.02 @ 130,000,000원지우기',
      '2025-02-10 · 매수 0.01 @ 100,000,000원 · “조정 올 때”지우기',
    ]);

    fireEvent.click(screen.getByText('1,400,000원'));
    expect(document.querySelector('.holdings__row.is-selected')?.textContent).toMatch(/^애플/);
    expect(screen.getByRole('heading', { name: '내 기록 1건' })).toBeTruthy();
  });

  it('keeps only the newest load, and shows no prices when the quotes fail', async () => {
    const service = handCalls();
    render(<InvestScreen calls={service.calls} />);
    expect(screen.getByText('불러오는 중…')).toBeTruthy();
    fireEvent.click(button('새로고침'));
    await service.answer('load', journalOf(TRADES), 1);
    await service.fail('quotes', new Error('현재가를 받아 오지 못했어요: 시간 초과'));
    expect(rowTexts()).toEqual([]);
    await service.fail('counts', new Error('소식 수를 불러오지 못했어요: 시간 초과'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('평가금액 (원화) · 일부 가격 모름')).toBeTruthy();
    expect(statValue(/^평가금액/).textContent).toBe('—');
    expect(statValue(/^환율/).textContent).toBe('—');
    // Without values the rows keep the order of their first trades.
    expect(rowTexts()).toEqual(['애플AAPL · 10주 · 평단 $150.00———', '비트코인BTC · 0.02개 · 평단 120,000,000원———']);

    // The first load answers last, with nothing held: it is no longer wanted.
    await service.answer('load', journalOf([]), 0);
    expect(rowTexts()).toHaveLength(2);
    expect(service.pending.quotes).toHaveLength(1);
  });

  it('without trades asks for no prices, and invites the first holding', async () => {
    const service = await openPage([]);
    expect(service.pending.quotes).toHaveLength(0);
    expect(screen.getByRole('heading', { name: '아직 들고 있는 종목이 없어요' })).toBeTruthy();
    expect(
      screen.getByText('오른쪽 위 "매매 기록 추가"로 처음 들고 있던 종목부터 넣어 주세요. 차트·수익률·소식이 여기 모여요'),
    ).toBeTruthy();
    expect(screen.queryByText('매매 돌아보기')).toBeNull();
  });

  it('a failed load shows its sentence over what was loaded before; the next load clears it', async () => {
    const service = await openPage();
    fireEvent.click(button('새로고침'));
    await service.fail('load', new Error('매매 기록을 불러오지 못했어요: 연결이 끊겼어요'), 1);
    expect(screen.getByRole('alert').textContent).toBe('매매 기록을 불러오지 못했어요: 연결이 끊겼어요');
    expect(rowTexts()).toHaveLength(2);

    fireEvent.click(button('새로고침'));
    expect(screen.queryByRole('alert')).toBeNull();
    await service.fail('load', {}, 2);
    expect(screen.getByRole('alert').textContent).toBe('불러오지 못했어요');
  });

  it('asks before deleting, reports a failure in an alert and reloads either way', async () => {
    const service = await openPage();
    const deletes = () => within(document.querySelector('.holding-trades')!).getAllByRole('button', { name: '지우기' });
    fireEvent.click(deletes()[0]!);
    const dialog = screen.getByRole('dialog', { name: '2025-03-05 매도 기록을 지울까요?' });
    fireEvent.click(within(dialog).getByRole('button', { name: '취소' }));
    expect(service.pending.delete).toHaveLength(0);

    fireEvent.click(deletes()[0]!);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    expect(service.pending.delete[0]?.args).toEqual([TRADES[3]!.id]);
    await service.fail('delete', new Error('지우지 못했어요: 이미 지워졌어요'));
    const alert = screen.getByRole('dialog', { name: '기록을 지우지 못했어요' });
    expect(within(alert).getByRole('alert').textContent).toBe('지우지 못했어요: 이미 지워졌어요');
    expect(service.pending.load).toHaveLength(2);
    fireEvent.click(within(alert).getByRole('button', { name: '확인' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    // Once the journal read again no longer holds the line, its place keeps the keyboard focus.
    const first = deletes()[0]!;
    first.focus();
    fireEvent.click(first);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    await service.answer('delete', undefined, 1);
    await service.answer('load', journalOf(TRADES.slice(0, 3)), 2);
    await service.answer('quotes', QUOTES, 1);
    await service.answer('counts', new Map(), 1);
    expect(deletes()).toHaveLength(2);
    expect(document.activeElement).toBe(deletes()[0]);

    // The last trade of a holding takes its panel away: the keyboard goes on at the first holding.
    fireEvent.click(button('애플'));
    deletes()[0]!.focus();
    fireEvent.click(deletes()[0]!);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    await service.answer('delete', undefined, 2);
    await service.answer('load', journalOf(TRADES.slice(1, 3)), 3);
    await service.answer('quotes', QUOTES, 2);
    await service.answer('counts', new Map(), 2);
    expect(document.querySelector('.holding-trades')).toBeNull();
    expect(document.activeElement).toBe(button('비트코인'));
  });
});

describe('the trade dialog', () => {
  it('opens once the trades arrive when asked for before', async () => {
    const service = handCalls();
    render(<InvestScreen calls={service.calls} />);
    fireEvent.click(button('매매 기록 추가'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await service.answer('load', journalOf(TRADES));
    await service.answer('quotes', QUOTES);
    await service.answer('counts', new Map());
    expect(screen.getByRole('dialog', { name: '매매 기록 추가' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText('종목 찾기'));
  });

  it('searches 300 ms after the last keystroke, and only the newest answer reaches the list', async () => {
    const service = await openPage();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(button('매매 기록 추가'));
    const search = screen.getByLabelText('종목 찾기');

    fireEvent.change(search, { target: { value: '비트' } });
    act(() => vi.advanceTimersByTime(299));
    fireEvent.change(search, { target: { value: '비트코' } });
    act(() => vi.advanceTimersByTime(299));
    expect(service.pending.search).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(service.pending.search.map((call) => call.args[0])).toEqual(['비트코']);

    fireEvent.change(search, { target: { value: '애' } });
    act(() => vi.advanceTimersByTime(300));
    await service.answer('search', [AAPL], 1);
    // The older search answers late; the list keeps the newer answer.
    await service.answer('search', [BTC], 0);
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getAllByRole('button', { name: /애플/ }).map((result) => result.textContent)).toEqual([
      '애플AAPL · 미국 주식 · Apple Inc.',
    ]);

    // Blank empties the list without asking; a search that fails empties it too.
    fireEvent.change(search, { target: { value: '   ' } });
    act(() => vi.advanceTimersByTime(300));
    expect(service.pending.search).toHaveLength(2);
    expect(screen.queryByRole('list', { name: '찾은 종목' })).toBeNull();
    fireEvent.change(search, { target: { value: 'zz' } });
    act(() => vi.advanceTimersByTime(300));
    await service.fail('search', new Error('종목을 찾지 못했어요: 잠시 뒤에'), 2);
    expect(screen.getByText('찾는 종목이 없어요')).toBeTruthy();
  });

  it('refuses a sell of more than was held at its time, then saves and syncs without waiting', async () => {
    const service = await openPage();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(button('매매 기록 추가'));
    fireEvent.change(screen.getByLabelText('종목 찾기'), { target: { value: 'btc' } });
    act(() => vi.advanceTimersByTime(300));
    await service.answer('search', [BTC, SOL]);
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: /^비트코인/ }));

    const chosen = within(dialog).getByRole('button', { name: /^비트코인/ }) as HTMLButtonElement;
    expect(chosen.textContent).toBe('비트코인BTC · 눌러서 다른 종목');
    const quantity = screen.getByLabelText('수량 (개)') as HTMLInputElement;
    expect(document.activeElement).toBe(quantity);
    expect(quantity.placeholder).toBe('예: 0.015');
    expect(button('원래 들고 있음').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByLabelText('평단 (원)')).toBeTruthy();
    fireEvent.click(button('팔았어'));
    const price = screen.getByLabelText('가격 (원, 1개당)');

    expect(button('기록하기').disabled).toBe(true);
    fireEvent.change(quantity, { target: { value: '0.04' } });
    fireEvent.change(price, { target: { value: '150,000,000' } });
    fireEvent.change(screen.getByLabelText('날짜'), { target: { value: '2025-03-04' } });
    fireEvent.click(button('기록하기'));
    expect(screen.getByRole('alert').textContent).toBe('가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 0.03)');
    // Later, after the sell of 5 March, less is held.
    fireEvent.change(quantity, { target: { value: '0.03' } });
    fireEvent.change(screen.getByLabelText('날짜'), { target: { value: '2025-03-06' } });
    fireEvent.click(button('기록하기'));
    expect(screen.getByRole('alert').textContent).toBe('가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 0.02)');
    fireEvent.change(quantity, { target: { value: ' 0.015 ' } });
    fireEvent.change(screen.getByLabelText('이유 한 줄 (선택, 매매 일지)'), { target: { value: '  조금 익절 ' } });
    fireEvent.click(button('기록하기'));
    expect(service.pending.add[0]?.args[0]).toEqual({
      instrument_id: '1',
      side: 'sell',
      quantity: 0.015,
      price: 150_000_000,
      traded_at: new Date(2025, 2, 6, 12).toISOString(),
      reason: '  조금 익절 ',
    } satisfies NewTrade);
    expect(screen.queryByRole('alert')).toBeNull();

    // While saving, neither Escape, nor "닫기", nor a press outside closes it.
    expect(button('잠깐만…').disabled).toBe(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(button('닫기'));
    const overlay = document.querySelector('.overlay')!;
    fireEvent.mouseDown(overlay);
    fireEvent.click(overlay);
    expect(screen.getByRole('dialog', { name: '매매 기록 추가' })).toBeTruthy();

    await service.answer('add');
    expect(service.pending.sync.map((call) => call.args)).toEqual([['1']]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(service.pending.load).toHaveLength(2);
    // The sync is still unanswered: the page reloads without it, and selects what was traded.
    await service.answer('load', journalOf(TRADES), 1);
    await service.answer('quotes', QUOTES, 1);
    await service.answer('counts', new Map(), 1);
    expect(document.querySelector('.holdings__row.is-selected')?.textContent).toMatch(/^비트코인/);
  });

  it('opened from a holding it is fixed on it, starts on 샀어 and keeps a failed save', async () => {
    const service = await openPage();
    fireEvent.click(button('이 종목 기록 추가'));
    const dialog = screen.getByRole('dialog', { name: '매매 기록 추가' });
    expect(within(dialog).queryByLabelText('종목 찾기')).toBeNull();
    const chosen = within(dialog).getByRole('button', { name: /^비트코인/ }) as HTMLButtonElement;
    expect([chosen.disabled, chosen.textContent]).toEqual([true, '비트코인BTC']);
    expect(button('샀어').getAttribute('aria-pressed')).toBe('true');
    const quantity = screen.getByLabelText('수량 (개)') as HTMLInputElement;
    expect(document.activeElement).toBe(quantity);

    fireEvent.change(quantity, { target: { value: '   ' } });
    fireEvent.change(screen.getByLabelText('가격 (원, 1개당)'), { target: { value: '210.5' } });
    expect(button('기록하기').disabled).toBe(true);
    fireEvent.change(quantity, { target: { value: '0' } });
    fireEvent.click(button('기록하기'));
    expect(screen.getByRole('alert').textContent).toBe('수량을 0보다 크게 넣어 주세요');

    fireEvent.change(quantity, { target: { value: '1,000' } });
    fireEvent.click(button('기록하기'));
    expect((service.pending.add[0]?.args[0] as NewTrade).quantity).toBe(1000);
    await service.fail('add', new Error('기록하지 못했어요: 연결이 끊겼어요'));
    expect(screen.getByRole('alert').textContent).toBe('기록하지 못했어요: 연결이 끊겼어요');
    expect(document.activeElement).toBe(quantity);
    expect(service.pending.sync).toHaveLength(0);

    fireEvent.click(button('기록하기'));
    await service.fail('add', {}, 1);
    expect(screen.getByRole('alert').textContent).toBe('잠시 뒤 다시 해 주세요');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the monthly review', () => {
  it('reads the newest month at first; seven months give six chips', async () => {
    const months = ['2024-09', '2024-10', '2024-11', '2024-12', '2025-01', '2025-02'];
    const older = months.map((month, i) => trade('101', 'buy', 1, 100 + i, `${month}-15T03:00:00.000Z`));
    await openPage([...TRADES, ...older]);
    const tabs = screen.getByRole('tablist', { name: '돌아볼 달' });
    expect(within(tabs).getAllByRole('tab').map((tab) => tab.textContent)).toEqual([
      '3월',
      '2월',
      '1월',
      '24년 12월',
      '24년 11월',
      '24년 10월',
    ]);
    expect(screen.getByText('매도 1건 (이득 1 · 손해 0) · 매수 1건 (산 뒤 오름 1 · 내림 0) · 이유 안 적음 1')).toBeTruthy();
    const items = () => [...document.querySelectorAll('.review__item')].map((item) => item.textContent);
    expect(items()).toEqual([
      '3. 3.비트코인 매수 0.02 @ 130,000,000원이유 안 적음산 뒤 +7.69%',
      '3. 5.비트코인 매도 0.01 @ 150,000,000원익절실현 +25.00%+300,000원',
    ]);

    fireEvent.click(within(tabs).getByRole('tab', { name: '24년 12월' }));
    expect(within(tabs).getAllByRole('tab').map((tab) => tab.textContent).slice(0, 4)).toEqual([
      '25년 3월',
      '25년 2월',
      '25년 1월',
      '12월',
    ]);
    expect(items()).toEqual(['12. 15.애플 매수 1 @ $103.00이유 안 적음산 뒤 -2.91%']);
  });
});

describe('the sample note', () => {
  it.each([
    [['fx'], '환율은 실제 시장 값이 아니라 만들어 낸 예시예요'],
    [['price', 'candles'], '현재가·차트는 실제 시장 값이 아니라 만들어 낸 예시예요'],
    [['price', 'fx', 'candles', 'news'], '현재가·환율·차트·소식은 실제 시장 값이 아니라 만들어 낸 예시예요'],
    [[], '현재가·환율·차트·소식은 실제 시장 값이 아니라 만들어 낸 예시예요'],
  ] as const)('names only what is made up: %j', (kinds, note) => {
    expect(sampleNote(kinds)).toBe(note);
  });
});
