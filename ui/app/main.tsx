import { isInHost, windowLabel } from '../foundation/host';
import { isMiniMode } from '../foundation/routing';
import { Shell } from '../foundation/Shell';
import { startScreens } from '../foundation/start';
import { PAGE_PRELOADS, SCREENS } from './pageRegistry';
import { typefaceSteps, warmUpAfterStart } from './warmup';

startScreens(<Shell screens={SCREENS} />);

// The main layout's pages and the typeface, ahead of their first visit. The mini window shows one screen,
// whose code it has: it takes the typeface only, while the host keeps it hidden until it is first asked for.
const mini = isMiniMode({ search: location.search, inHost: isInHost(), label: windowLabel() });
warmUpAfterStart(mini ? typefaceSteps() : [...PAGE_PRELOADS, ...typefaceSteps()]);
