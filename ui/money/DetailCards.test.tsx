import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChartCard } from './ChartCard';
import type { Candle } from './indicators';
import type { BackfillCalls, NewsItem } from './marketData';
import { NewsCard } from './NewsCard';
import { instrument } from './tradeFixtures';

afterEach(cleanup);

const BTC = instrument('1', 'KRW', { symbol: 'BTC', name: 'Bitcoin', name_ko: '비트코인' });

/** A call the test answers by hand. */
function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (error: unknown) => void = () => {};
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe('ChartCard', () => {
  it('syncs an instrument without history once, reads again, and says when there is still nothing', async () => {
    const reads = [deferred<Candle[]>(), deferred<Candle[]>()];
    const calls: BackfillCalls = {
      loadCandles: vi.fn(() => reads[vi.mocked(calls.loadCandles).mock.calls.length - 1]!.promise),
      syncInstrument: vi.fn(() => Promise.reject(new Error('시세를 받아 오지 못했어요'))),
    };
    render(<ChartCard instrument={BTC} price={140_000_000} sample calls={calls} />);
    expect(screen.getByRole('heading', { name: '비트코인' })).toBeTruthy();
    expect(screen.getByText(/^BTC · 현재 140,000,000원/)).toBeTruthy();
    expect(screen.getByText('샘플 데이터')).toBeTruthy();
    expect(screen.getByText('차트 불러오는 중…')).toBeTruthy();

    await act(async () => reads[0]!.resolve([]));
    expect(calls.syncInstrument).toHaveBeenCalledTimes(1);
    expect(calls.loadCandles).toHaveBeenCalledTimes(2);
    expect(screen.getByText('차트 불러오는 중…')).toBeTruthy();
    await act(async () => reads[1]!.resolve([]));
    expect(screen.getByText('아직 차트 데이터가 없어요')).toBeTruthy();
    expect(document.querySelector('.indicator-tiles')).toBeNull();
    expect(screen.getByText('RSI 70 이상 과열·30 이하 침체 구간. 지표 상태일 뿐 사라·팔라는 뜻이 아니에요')).toBeTruthy();
  });

  it('reads the tiles of one bar and rolls them up with the interval chips', async () => {
    const calls: BackfillCalls = {
      loadCandles: vi.fn(async () => [{ date: '2025-03-12', open: 1, high: 2, low: 1, close: 2, volume: 5 }]),
      syncInstrument: vi.fn(async () => null),
    };
    render(<ChartCard instrument={BTC} price={null} sample={false} calls={calls} />);
    await act(async () => {});
    expect(calls.syncInstrument).not.toHaveBeenCalled();
    expect(screen.getByText('BTC')).toBeTruthy();
    expect(screen.queryByText('샘플 데이터')).toBeNull();
    // One bar: no chart, but the tiles.
    expect(screen.getByText('아직 차트 데이터가 없어요')).toBeTruthy();
    const tiles = () =>
      [...document.querySelectorAll('.indicator-tiles__tile')].map((tile) => [
        tile.querySelector('dt')?.textContent,
        tile.querySelector('dd')?.textContent,
      ]);
    expect(tiles()).toEqual([
      ['추세', '기간 부족'],
      ['RSI(14)', '기간 부족'],
      ['20일선', '기간 부족'],
      ['60일선', '기간 부족'],
      ['120일선', '기간 부족'],
    ]);
    const chips = screen.getByRole('tablist', { name: '봉 간격' });
    expect(within(chips).getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['일봉', '주봉', '월봉']);
    fireEvent.click(within(chips).getByRole('tab', { name: '월봉' }));
    expect(tiles().map(([label]) => label)).toEqual(['추세', 'RSI(14)', '6개월선', '12개월선', '24개월선']);
    expect(calls.loadCandles).toHaveBeenCalledTimes(1);
  });
});

const ITEMS: NewsItem[] = [
  {
    id: '1',
    instrument_id: '1',
    title: 'Bitcoin climbs as ETF inflows continue',
    summary: '비트코인 현물 ETF로 돈이 계속 들어왔어',
    source: 'CoinDesk',
    url: 'https://news.example.com/1',
    image: null,
    published_at: new Date(Date.now() - 3 * 3_600_000).toISOString(),
    importance: 'high',
    event: null,
  },
  {
    id: '2',
    instrument_id: '1',
    title: 'Crypto market wrap',
    summary: null,
    source: null,
    url: 'https://news.example.com/2',
    image: null,
    published_at: null,
    importance: 'normal',
    event: null,
  },
];

describe('NewsCard', () => {
  it('shows only its heading until the news arrive, then each item with its marks', async () => {
    const news = deferred<NewsItem[]>();
    const onOpen = vi.fn();
    render(<NewsCard instrumentId="1" loadNews={() => news.promise} sample onOpen={onOpen} />);
    expect(screen.getByRole('heading').textContent).toBe('최근 소식');
    expect(screen.queryByRole('button')).toBeNull();

    await act(async () => news.resolve(ITEMS));
    expect(screen.getByRole('heading').textContent).toBe('최근 소식 2건');
    const items = screen.getAllByRole('button');
    expect(items.map((item) => item.textContent)).toEqual([
      '중요비트코인 현물 ETF로 돈이 계속 들어왔어Bitcoin climbs as ETF inflows continueCoinDesk · 3시간 전',
      'Crypto market wrap',
    ]);
    expect(items[1]!.querySelector('.news__meta')?.textContent).toBe('');
    expect(screen.getByText('중요').className).toContain('tag--danger');
    expect(screen.getByText('뉴스: Finnhub · 요약은 느긋이가 기사 제목·요약만 보고 쓴 것')).toBeTruthy();
    expect(screen.getByText('샘플 데이터')).toBeTruthy();
    fireEvent.click(items[0]!);
    expect(onOpen).toHaveBeenCalledWith('https://news.example.com/1');
  });

  it.each([
    ['no news', () => Promise.resolve([])],
    ['a failed read', () => Promise.reject(new Error('소식을 불러오지 못했어요: 연결이 끊겼어요'))],
  ])('%s says the week was quiet', async (_, loadNews) => {
    render(<NewsCard instrumentId="1" loadNews={loadNews} sample={false} />);
    await act(async () => {});
    expect(screen.getByText('최근 7일 동안 이 종목이 주인공인 소식이 없어요')).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe('최근 소식');
    expect(screen.queryByText(/^뉴스: Finnhub/)).toBeNull();
  });
});
