import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { Button } from '../foundation/Button';
import { Chip } from '../foundation/Chip';
import { ErrorLine } from '../foundation/Field';
import { Card, LoadingLine } from '../foundation/frames';
import { OverlayDialog } from '../foundation/OverlayDialog';
import { withTopic } from '../foundation/profile';
import { Tag } from '../foundation/Tag';
import { ChartCard } from './ChartCard';
import { HoldingsCard } from './HoldingsCard';
import { HoldingTradesCard } from './HoldingTradesCard';
import { InvestStats } from './InvestStats';
import {
  addTrade,
  deleteTrade,
  failureText,
  fetchQuotes,
  loadTrades,
  searchInstruments,
  syncInstrument,
} from './investData';
import {
  displayName,
  NO_SAMPLE_PARTS,
  SAMPLE_KINDS,
  type Instrument,
  type SampleKind,
  type SampleParts,
  type Trade,
} from './portfolio';
import { countRecentNews, loadCandles, loadNews, type BackfillCalls, type NewsItem } from './marketData';
import { NewsCard } from './NewsCard';
import { ReviewCard } from './ReviewCard';
import { TradeDialog, type TradeDialogCalls } from './TradeDialog';
import { useInvestJournal, type JournalCalls, type LoadedJournal } from './useInvestJournal';
import './invest.css';

/** What the investment screen asks of the service; the page passes the real calls, tests their stand-ins. */
export interface InvestCalls extends JournalCalls, TradeDialogCalls, BackfillCalls {
  deleteTrade(id: string): Promise<void>;
  loadNews(instrumentId: string): Promise<NewsItem[]>;
}

// Each takes its service client as an optional last argument; the page always uses the default.
const SERVICE_CALLS: InvestCalls = {
  loadTrades: () => loadTrades(),
  fetchQuotes: () => fetchQuotes(),
  countRecentNews: (ids) => countRecentNews(ids),
  deleteTrade: (id) => deleteTrade(id),
  addTrade: (trade) => addTrade(trade),
  searchInstruments: (text) => searchInstruments(text),
  syncInstrument: (id) => syncInstrument(id),
  loadCandles: (id) => loadCandles(id),
  loadNews: (id) => loadNews(id),
};

export default function InvestPage() {
  return <InvestScreen calls={SERVICE_CALLS} />;
}

/** The dialog asked for, free or fixed on one instrument. */
type DialogRequest = { fixed: Instrument | null };

export function InvestScreen({ calls }: { calls: InvestCalls }) {
  const { journal, error, selected, select, reload } = useInvestJournal(calls);
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  const [alert, setAlert] = useState<string | null>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const keepFocus = useKeyboardPlaceAfterDelete(journal, addButton);

  const handleSaved = useCallback(
    (instrumentId: string) => {
      setDialog(null);
      select(instrumentId);
      reload();
    },
    [select, reload],
  );

  const handleDelete = useCallback(
    async (trade: Trade) => {
      keepFocus();
      try {
        await calls.deleteTrade(trade.id);
      } catch (failure) {
        setAlert(failureText(failure, '지우지 못했어요'));
      }
      reload();
    },
    [calls, reload],
  );

  return (
    <div className="page page--wide invest">
      <header className="page__header invest__header">
        <div>
          <h1 className="page__title">투자</h1>
          <p className="page__sub">정보 정리용이에요. 투자 판단은 본인이 해요</p>
          {journal?.sample ? (
            <p className="invest__sample">
              <Tag tone="danger">샘플 데이터</Tag> {sampleNote(journal.sampleKinds)}
            </p>
          ) : null}
        </div>
        <div className="invest__actions">
          <Chip onClick={reload}>새로고침</Chip>
          <Button ref={addButton} onClick={() => setDialog({ fixed: null })}>
            매매 기록 추가
          </Button>
        </div>
      </header>
      {error !== null ? (
        <Card className="invest__error">
          <ErrorLine>{error}</ErrorLine>
        </Card>
      ) : null}
      {journal === null ? (
        error === null ? <LoadingLine /> : null
      ) : (
        <JournalView
          journal={journal}
          calls={calls}
          selected={selected}
          onSelect={select}
          onAdd={(instrument) => setDialog({ fixed: instrument })}
          onDelete={handleDelete}
        />
      )}
      {/* A request made before the trades arrived opens the dialog once they have. */}
      {dialog !== null && journal !== null ? (
        <TradeDialog
          trades={journal.trades}
          fixed={dialog.fixed}
          calls={calls}
          onSaved={handleSaved}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {alert !== null ? (
        <OverlayDialog title="기록을 지우지 못했어요" onClose={() => setAlert(null)} className="invest-confirm">
          <p className="invest-confirm__text" role="alert">
            {alert}
          </p>
          <div className="invest-confirm__actions">
            <Button onClick={() => setAlert(null)}>확인</Button>
          </div>
        </OverlayDialog>
      ) : null}
    </div>
  );
}

const SAMPLE_KIND_NAMES: Record<SampleKind, string> = { price: '현재가', fx: '환율', candles: '차트', news: '소식' };

/**
 * The page's sample note, naming only what is made up ("환율은 …", "현재가·차트는 …"); a sample that
 * does not say what it made up is taken as all of it.
 */
export function sampleNote(kinds: readonly SampleKind[]): string {
  const names = (kinds.length > 0 ? kinds : SAMPLE_KINDS).map((kind) => SAMPLE_KIND_NAMES[kind]).join('·');
  return `${withTopic(names)} 실제 시장 값이 아니라 만들어 낸 예시예요`;
}

/**
 * Deleting a holding's last trade takes its whole panel away, and the keyboard focus with it. Once the
 * journal read after a delete is on screen and nothing else took the focus (the trades card keeps it on
 * the next line when it is still there), it goes to the first holding, or to "매매 기록 추가" without one.
 */
function useKeyboardPlaceAfterDelete(
  journal: LoadedJournal | null,
  addButton: RefObject<HTMLButtonElement | null>,
) {
  const pending = useRef(false);
  useEffect(() => {
    if (!pending.current || journal === null) return;
    pending.current = false;
    const active = document.activeElement;
    if (active !== null && active !== document.body) return;
    (document.querySelector<HTMLButtonElement>('.holdings__pick') ?? addButton.current)?.focus();
  }, [journal, addButton]);
  return useCallback(() => {
    pending.current = true;
  }, []);
}

interface JournalViewProps {
  journal: LoadedJournal;
  calls: InvestCalls;
  selected: string | null;
  onSelect: (instrumentId: string) => void;
  onAdd: (instrument: Instrument) => void;
  onDelete: (trade: Trade) => Promise<void>;
}

/** Everything under the header once the journal is loaded. */
export function JournalView({ journal, calls, selected, onSelect, onAdd, onDelete }: JournalViewProps) {
  const { valuation, trades, instruments, prices } = journal;
  const row = valuation.rows.find((candidate) => candidate.instrument.id === selected);
  return (
    <>
      {valuation.rows.length === 0 ? (
        <Card className="invest__card invest__empty">
          <h2 className="interest__title">아직 들고 있는 종목이 없어요</h2>
          <p className="interest__empty">
            오른쪽 위 "매매 기록 추가"로 처음 들고 있던 종목부터 넣어 주세요. 차트·수익률·소식이 여기 모여요
          </p>
        </Card>
      ) : (
        <>
          <InvestStats valuation={valuation} />
          <div className="invest__columns">
            <HoldingsCard
              rows={valuation.rows}
              selected={selected}
              newsCounts={journal.newsCounts}
              noKey={journal.noKey}
              onSelect={onSelect}
            />
            {row ? (
              <DetailPanel
                key={row.instrument.id}
                instrument={row.instrument}
                price={row.price}
                sample={journal.samples[row.instrument.id] ?? NO_SAMPLE_PARTS}
                trades={trades}
                calls={calls}
                onAdd={onAdd}
                onDelete={onDelete}
              />
            ) : null}
          </div>
        </>
      )}
      <ReviewCard trades={trades} instruments={instruments} prices={prices} />
    </>
  );
}

interface DetailPanelProps {
  instrument: Instrument;
  price: number | null;
  /** Which of its chart and news the service made up. */
  sample: SampleParts;
  trades: readonly Trade[];
  calls: InvestCalls;
  onAdd: (instrument: Instrument) => void;
  onDelete: (trade: Trade) => Promise<void>;
}

/**
 * The selected holding: built anew for each instrument, so its chart and news are read when it opens
 * (side by side) and its chart starts on daily bars.
 */
function DetailPanel({ instrument, price, sample, trades, calls, onAdd, onDelete }: DetailPanelProps) {
  const own = useMemo(() => trades.filter((trade) => trade.instrument_id === instrument.id), [trades, instrument.id]);
  return (
    <div className="invest__detail" aria-label={`${displayName(instrument)} 자세히`} role="region">
      <ChartCard instrument={instrument} price={price} sample={sample.candles} calls={calls} />
      <HoldingTradesCard instrument={instrument} trades={own} onAdd={() => onAdd(instrument)} onDelete={onDelete} />
      <NewsCard instrumentId={instrument.id} loadNews={calls.loadNews} sample={sample.news} />
    </div>
  );
}
