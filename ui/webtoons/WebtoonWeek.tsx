import { useEffect, useId, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { Button } from '../foundation/Button';
import { cx } from '../foundation/classes';
import { openLink } from '../foundation/host';
import { OverlayDialog } from '../foundation/OverlayDialog';
import {
  daysLabel,
  deleteQuestion,
  PLATFORM_LABELS,
  restingOf,
  STATUS_LABELS,
  STATUSES,
  WEEKDAY_LABELS,
  weekFrom,
  type Webtoon,
  type WebtoonStatus,
  type WeekdayKey,
} from './webtoons';

export interface WebtoonWeekProps {
  list: readonly Webtoon[];
  today: WeekdayKey;
  onStatus: (webtoon: Webtoon, status: WebtoonStatus) => Promise<void>;
  onEdit: (webtoon: Webtoon) => void;
  /** Removes the webtoon; settles once the list on screen no longer holds it (or the removal failed). */
  onDelete: (webtoon: Webtoon) => Promise<void>;
}

/** The week of seven day cards from today, then the card of paused and finished webtoons. */
export function WebtoonWeek({ list, today, onStatus, onEdit, onDelete }: WebtoonWeekProps) {
  const [asking, setAsking] = useState<Webtoon | null>(null);
  const week = weekFrom(list, today);
  const resting = restingOf(list);
  const returnTo = useReturnFocus(asking);

  function handleAsk(webtoon: Webtoon, event: MouseEvent<HTMLButtonElement>) {
    returnTo.current = event.currentTarget.closest('section');
    setAsking(webtoon);
  }

  const rowProps = { onStatus, onEdit, onAsk: handleAsk };
  return (
    <>
      <div className="webtoon-week" tabIndex={-1}>
        {week.map((group) => (
          <DayCard key={group.day} day={group.day} today={group.day === today}>
            {group.items.length === 0 ? (
              <p className="interest__empty webtoon-day__none">없음</p>
            ) : (
              <ul className="webtoon-rows">
                {group.items.map((webtoon) => (
                  <WebtoonRow key={webtoon.id} webtoon={webtoon} {...rowProps} />
                ))}
              </ul>
            )}
          </DayCard>
        ))}
      </div>
      {resting.length > 0 ? (
        <RestingCard>
          <ul className="webtoon-rows">
            {resting.map((webtoon) => (
              <WebtoonRow key={webtoon.id} webtoon={webtoon} {...rowProps} />
            ))}
          </ul>
        </RestingCard>
      ) : null}
      {asking ? <DeleteDialog webtoon={asking} onDelete={onDelete} onClose={() => setAsking(null)} /> : null}
    </>
  );
}

/**
 * The dialog hands the focus back to the row's "지우기", which is gone with the row once the list is read
 * again. The focus then goes to the card the row was in (or the week when that card went too), so the
 * keyboard carries on from there instead of falling to the top of the page.
 */
function useReturnFocus(asking: Webtoon | null) {
  const returnTo = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (asking !== null) return;
    const card = returnTo.current;
    returnTo.current = null;
    const active = document.activeElement;
    if (!card || (active && active !== document.body)) return;
    const target = card.isConnected ? card : document.querySelector<HTMLElement>('.webtoon-week');
    target?.focus();
  }, [asking]);
  return returnTo;
}

function DayCard({ day, today, children }: { day: WeekdayKey; today: boolean; children: ReactNode }) {
  const headingId = useId();
  return (
    <section className={cx('card', 'webtoon-day', today && 'is-today')} aria-labelledby={headingId} tabIndex={-1}>
      <h2 className="interest__title webtoon-day__heading" id={headingId}>
        {WEEKDAY_LABELS[day]}요일
        {today ? <small className="webtoon-day__today">{' 오늘'}</small> : null}
      </h2>
      {children}
    </section>
  );
}

function RestingCard({ children }: { children: ReactNode }) {
  const headingId = useId();
  return (
    <section className="card webtoon-resting" aria-labelledby={headingId} tabIndex={-1}>
      <h2 className="interest__title" id={headingId}>
        쉬는 중 · 완결
      </h2>
      <p className="interest__sum webtoon-resting__note">알림에는 안 나와요</p>
      {children}
    </section>
  );
}

interface WebtoonRowProps {
  webtoon: Webtoon;
  onStatus: (webtoon: Webtoon, status: WebtoonStatus) => Promise<void>;
  onEdit: (webtoon: Webtoon) => void;
  onAsk: (webtoon: Webtoon, event: MouseEvent<HTMLButtonElement>) => void;
}

function WebtoonRow({ webtoon, onStatus, onEdit, onAsk }: WebtoonRowProps) {
  // The status chosen while its change is on its way; the select shows it instead of snapping back.
  const [choosing, setChoosing] = useState<WebtoonStatus | null>(null);
  const { title, url, status } = webtoon;

  async function handleStatus(next: string) {
    const chosen = STATUSES.find((s) => s === next);
    if (!chosen || chosen === status) return;
    setChoosing(chosen);
    await onStatus(webtoon, chosen);
    setChoosing(null);
  }

  let detail = `${PLATFORM_LABELS[webtoon.platform]} · ${daysLabel(webtoon.days)}`;
  if (status !== 'reading') detail += ` · ${STATUS_LABELS[status]}`;

  return (
    <li className="webtoon-row" data-webtoon-id={webtoon.id}>
      <div className="webtoon-row__text">
        {url !== null ? (
          <button type="button" className="webtoon-row__title is-link" title="눌러서 열기" onClick={() => openLink(url)}>
            {title}
          </button>
        ) : (
          <span className="webtoon-row__title selectable">{title}</span>
        )}
        <small className="webtoon-row__detail">{detail}</small>
      </div>
      <div className="webtoon-row__actions">
        <select
          className="field__select webtoon-row__status"
          aria-label="상태"
          value={choosing ?? status}
          disabled={choosing !== null}
          onChange={(event) => void handleStatus(event.target.value)}
        >
          {STATUSES.map((s) => (
            <option key={s} value={s}>
              {STATUS_LABELS[s]}
            </option>
          ))}
        </select>
        <button type="button" className="webtoon-row__action webtoon-row__edit" onClick={() => onEdit(webtoon)}>
          고치기
        </button>
        <button
          type="button"
          className="webtoon-row__action webtoon-row__delete"
          onClick={(event) => onAsk(webtoon, event)}
        >
          지우기
        </button>
      </div>
    </li>
  );
}

interface DeleteDialogProps {
  webtoon: Webtoon;
  onDelete: (webtoon: Webtoon) => Promise<void>;
  onClose: () => void;
}

function DeleteDialog({ webtoon, onDelete, onClose }: DeleteDialogProps) {
  const [busy, setBusy] = useState(false);

  async function handleConfirm() {
    setBusy(true);
    // The page reports a failure in its error line; the dialog closes either way.
    await onDelete(webtoon);
    onClose();
  }

  return (
    <OverlayDialog title={deleteQuestion(webtoon.title)} onClose={onClose} dismissible={!busy} className="webtoon-confirm">
      <p className="webtoon-confirm__what">
        {PLATFORM_LABELS[webtoon.platform]} · {daysLabel(webtoon.days)}
      </p>
      <div className="webtoon-confirm__actions">
        <Button variant="weak" onClick={onClose} disabled={busy}>
          취소
        </Button>
        <Button onClick={() => void handleConfirm()} busy={busy}>
          지우기
        </Button>
      </div>
    </OverlayDialog>
  );
}
