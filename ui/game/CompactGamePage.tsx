import { GameView } from './GameView';

/** The same view in the mini window's game tab. */
export default function CompactGamePage() {
  return <GameView compact />;
}
